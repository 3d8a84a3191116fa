// zorvane: replaces byte sequences in files, interactively.
#include "replacer/zorvane.h"

int main(int argc, char** argv) {
  return ZorvaneMain(argc, argv);
}
