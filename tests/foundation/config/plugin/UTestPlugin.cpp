// An exported function the library loader tests look up after loading this library.
extern "C" __attribute__((visibility("default"))) int RoamlensTestPluginAnswer() { return 42; }
