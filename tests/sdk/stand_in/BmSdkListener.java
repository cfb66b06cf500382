package com.bmgame.bmsdk.wrapper;

/** Loosely typed, and with overloads, so that a test can leave arguments out or send the wrong ones. */
public interface BmSdkListener {
  void onInitFinish(int code, String message);
  void onLoginFinish(int code, Object user, String message);
  void onLoginFinish(int code);
  void onPayFinish(Object code, Object message);
  void onPayFinish();
  void onLogoutFinish(int code, String message);
  void onGameExit();
  boolean onNews(Object first, Object second, Object third);
  void ongameexit();
}
