package standin;

import com.bmgame.bmsdk.wrapper.BmSdkListener;
import java.lang.ref.WeakReference;
import java.lang.reflect.Method;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.StringJoiner;
import java.util.concurrent.Callable;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;

/** What the stand-ins for the publisher's SDK and for Android share, and the tests' hold on them. */
public final class StandIn {
  public static final class Activity {
    public void finish() { called("finish"); }
  }

  // Not public, as the class behind an SDK's interface often is not.
  static final class User {
    public String getUser_id() { return supply("getUser_id", "u-1001"); }
    public String getUsername() { return supply("getUsername", "玩家😀"); }
    public String getToken() { return supply("getToken", "secret-token"); }

    @Override
    public String toString() { return supply("toString", "user"); }
  }

  private static final List<String> calls = new ArrayList<>();
  private static final Map<String, String> failures = new HashMap<>();
  private static final Set<String> silenced = new HashSet<>();
  private static final ExecutorService sdkThread = Executors.newSingleThreadExecutor();
  private static final List<Callable<?>> insidePay = new ArrayList<>();
  private static volatile BmSdkListener listener;
  private static volatile WeakReference<Object> lastBean;

  private StandIn() {}

  // For the tests.

  /** The calls since the last time, one a line, such as "setPrice(Float 6.0)". */
  public static synchronized String takeCalls() {
    String lines = String.join("\n", calls);
    calls.clear();
    return lines;
  }

  /** Has the next call of that name throw. */
  public static synchronized void failOnce(String name, String message) { failures.put(name, message); }

  /** Has the next call of that name give null, or no answer. */
  public static synchronized void silenceOnce(String name) { silenced.add(name); }

  /** Has the next `pay` give one more result before it returns or throws, on its own thread or on the SDK's. */
  public static void finishInsidePay(String message, boolean onCallingThread) {
    Callable<?> result = Executors.callable(() -> listener.onPayFinish(1, message));
    insidePay.add(onCallingThread ? result : () -> sdkThread.submit(result).get());
  }

  public static Object user() { return new User(); }
  public static BmSdkListener listener() { return listener; }
  public static WeakReference<Object> lastBean() { return lastBean; }

  /** Calls the listener on the SDK's thread, after the answers that are due, and waits for that. */
  public static void callBack(BmSdkListener target, String name, List<Object> arguments) throws Exception {
    for (Method method : BmSdkListener.class.getMethods()) {
      if (!method.getName().equals(name) || method.getParameterCount() != arguments.size()) continue;
      sdkThread.submit(() -> method.invoke(target, arguments.toArray())).get();
      return;
    }
    throw new NoSuchMethodException(name);
  }

  /** Waits until the SDK's thread has given the answers that are due. */
  public static void settle() throws Exception { sdkThread.submit(() -> {}).get(); }

  // For the stand-ins.

  public static synchronized void called(String name, Object... arguments) {
    StringJoiner call = new StringJoiner(", ", name + "(", ")");
    for (Object argument : arguments) call.add(describe(argument));
    calls.add(call.toString());
    if (failures.containsKey(name)) throw new IllegalStateException(failures.remove(name));
  }

  /** Records a call without arguments, and gives its result. */
  public static synchronized <T> T supply(String name, T result) {
    called(name);
    return silenced.remove(name) ? null : result;
  }

  public static void listen(BmSdkListener newListener) { listener = newListener; }
  public static void created(Object bean) { lastBean = new WeakReference<>(bean); }

  public static synchronized void answer(String name, Runnable answer) {
    if (!silenced.remove(name)) sdkThread.execute(answer);
  }

  public static void answerInsidePay() throws Exception {
    while (!insidePay.isEmpty()) insidePay.remove(0).call();
  }

  private static String describe(Object argument) {
    if (argument == null) return "null";
    if (argument instanceof String) return "'" + argument + "'";
    if (argument instanceof BmSdkListener) return "listener";
    String type = argument.getClass().getSimpleName();
    return argument instanceof Number || argument instanceof Boolean || argument instanceof Enum
        ? type + " " + argument
        : type;
  }
}
