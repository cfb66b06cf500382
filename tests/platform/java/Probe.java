package probe;

import java.util.ArrayList;
import java.util.List;

/** Tells the tests of the Java bridge what Java sees. */
public final class Probe {
  public interface Listener {
    Object echo(Object value);

    int count();
  }

  public static final class Unloadable {
    static { fail("no licence"); }
  }

  public static final String GREETING = "你好 😀";

  private Probe() {}

  // The most specific overload is neither the first nor the last, in case the order counts.
  public static String pick(Object value) { return "Object " + value; }
  public static String pick(int value) { return "int " + value; }
  public static String pick(String value) { return "String " + value; }
  public static String pick(float value) { return "float " + value; }
  public static String pick(boolean value) { return "boolean " + value; }
  public static String pick(Integer value) { return "Integer " + value; }
  public static String pick(Number value) { return "Number " + value; }
  public static String pick(CharSequence value) { return "CharSequence " + value; }

  public static Object same(Object value) { return value; }
  public static int codePoints(String text) { return text.codePointCount(0, text.length()); }

  public static void fail(String message) { throw new IllegalStateException(message); }

  public static void failBecause(String cause) { throw new RuntimeException("outer", new Error(cause)); }

  public static void failBeyondDescription() { throw new Indescribable(); }

  private static final class Indescribable extends RuntimeException {
    private static final long serialVersionUID = 1;

    @Override
    public String getMessage() { throw this; }
  }

  /** Calls the listener on a new thread, and tells what came of it. */
  public static String converse(Listener listener) throws InterruptedException {
    List<Object> answers = new ArrayList<>();
    Thread thread = new Thread(() -> {
      answers.add(listener.echo(new StringBuilder("object")));
      answers.add(listener.echo("text"));
      answers.add(listener.count());
    });
    thread.start();
    thread.join();
    return answers.toString();
  }
}
