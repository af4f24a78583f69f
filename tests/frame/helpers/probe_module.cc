// A small shared library for the in-memory module tests: one export whose answer tells the
// two builds of it apart.
#ifndef PROBE_ANSWER
#define PROBE_ANSWER 42
#endif

extern "C" __attribute__((visibility("default"))) int ProbeAnswer() { return PROBE_ANSWER; }
