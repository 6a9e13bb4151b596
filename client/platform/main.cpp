// The client program's entry: everything happens in appmain.
#include "client/platform/platform.h"

int main(int argc, char** argv) { return appmain(argc, argv); }
