package android.net;

public final class Network {}
