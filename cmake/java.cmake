# The JDK, for its JNI headers and its compiler. Only the tests link to its virtual machine.

set(JAVA_HOME /usr/lib/jvm/default-java CACHE PATH "Root of the JDK")
find_package(Java REQUIRED COMPONENTS Development)
find_package(JNI REQUIRED COMPONENTS JVM)
include(UseJava)

# Java 8 is what every Android toolchain takes.
set(CMAKE_JAVA_COMPILE_FLAGS --release 8 -encoding UTF-8 -Xlint:all,-options,-path -Werror)
