// The source of the program that carries the precompiled headers of a build
// that only checks the benchmarks (bench/CMakeLists.txt). It is never linked.
