// A library that loads but exports no DolmOrGetTxt, for the message module's failure path.
extern "C" __attribute__((visibility("default"))) int FakeMessageModuleWithoutFunction() {
    return 1;
}
