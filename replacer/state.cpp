// The one instance of the replacer's state.
#include "replacer/state.h"

ReplacerState Replacer;

void ResetReplacerState() {
  // The block addresses and their size are saved first, because the assignment below resets them
  // to null and zero.
  char* readerBlock = Replacer.ReaderBlock;
  char* writerBlock = Replacer.WriterBlock;
  std::uint16_t bufferSize = Replacer.BufferSize;
  Replacer = ReplacerState{};
  Replacer.ReaderBlock = readerBlock;
  Replacer.WriterBlock = writerBlock;
  Replacer.BufferSize = bufferSize;
}
