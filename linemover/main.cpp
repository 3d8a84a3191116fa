// kelmith: moves the lines of a text file that hold a context to a file of their own.
#include "linemover/kelmith.h"

int main(int argc, char** argv) {
  return KelmithMain(argc, argv);
}
