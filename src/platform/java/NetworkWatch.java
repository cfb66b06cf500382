package ovra;

import android.net.ConnectivityManager;
import android.net.LinkProperties;
import android.net.Network;

/**
 * Tells native code of each change of the default network, whose name servers the look-ups ask. Only native code
 * refers to it, so a code shrinker must be told to keep it.
 */
public final class NetworkWatch extends ConnectivityManager.NetworkCallback {
  private final Runnable onChange;

  public NetworkWatch(Runnable onChange) {
    this.onChange = onChange;
  }

  @Override
  public void onAvailable(Network network) {
    onChange.run();
  }

  @Override
  public void onLinkPropertiesChanged(Network network, LinkProperties properties) {
    onChange.run();
  }

  @Override
  public void onLost(Network network) {
    onChange.run();
  }
}
