package standin;

import android.net.ConnectivityManager;

public final class Activity {
  private final ConnectivityManager connectivity = new ConnectivityManager();

  public Object getSystemService(String name) {
    return name.equals("connectivity") ? connectivity : null;
  }
}
