package ovra;

import java.lang.reflect.Array;
import java.lang.reflect.InvocationHandler;
import java.lang.reflect.Method;
import java.lang.reflect.Proxy;

/** The Java half of Ovra::JavaProxy. Only native code refers to it, so a code shrinker must be told to keep it. */
public final class NativeProxy implements InvocationHandler {
  private final long id;

  public NativeProxy(long id) {
    this.id = id;
  }

  public Object implement(Class<?> type) {
    return Proxy.newProxyInstance(type.getClassLoader(), new Class<?>[] {type}, this);
  }

  @Override
  public Object invoke(Object proxy, Method method, Object[] arguments) {
    if (method.getDeclaringClass() == Object.class) return answerForObject(proxy, method.getName(), arguments);
    Object result = dispatch(id, method.getName(), arguments);
    return result != null ? result : nothingOf(method.getReturnType());
  }

  private static Object answerForObject(Object proxy, String name, Object[] arguments) {
    switch (name) {
      case "equals":
        return proxy == arguments[0];
      case "hashCode":
        return System.identityHashCode(proxy);
      default:
        return "NativeProxy(" + proxy.getClass().getInterfaces()[0].getName() + ")";
    }
  }

  // Null for a primitive result would throw in the caller.
  private static Object nothingOf(Class<?> type) {
    return type.isPrimitive() && type != void.class ? Array.get(Array.newInstance(type, 1), 0) : null;
  }

  // Not static: the native half lives as long as this object is reachable, and so it is during the call.
  private native Object dispatch(long id, String name, Object[] arguments);
}
