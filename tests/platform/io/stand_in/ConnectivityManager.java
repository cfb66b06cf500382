package android.net;

import java.util.ArrayList;
import java.util.List;

/** Tells its callbacks of the changes that a test makes, on a thread of its own, as Android does. */
public final class ConnectivityManager {
  public static class NetworkCallback {
    public void onAvailable(Network network) {}
    public void onLinkPropertiesChanged(Network network, LinkProperties properties) {}
    public void onLost(Network network) {}
  }

  private final List<NetworkCallback> callbacks = new ArrayList<>();

  public synchronized void registerDefaultNetworkCallback(NetworkCallback callback) {
    callbacks.add(callback);
  }

  // For the tests.

  public synchronized int listeners() {
    return callbacks.size();
  }

  /** Moves the default network to another one, as a phone does from Wi-Fi to mobile data, and waits for the news. */
  public void moveToAnotherNetwork() throws InterruptedException {
    List<NetworkCallback> listening;
    synchronized (this) {
      listening = new ArrayList<>(callbacks);
    }
    Network next = new Network();
    Thread notices = new Thread(() -> {
      for (NetworkCallback callback : listening) {
        callback.onAvailable(next);
        callback.onLinkPropertiesChanged(next, new LinkProperties());
      }
    }, "ConnectivityThread");
    notices.start();
    notices.join();
  }
}
