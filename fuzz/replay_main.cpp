// A driver for the fuzz targets where libFuzzer is not there (any compiler):
// each file named on the command line is one input, as libFuzzer replays a
// crash; with none, a fixed series of pseudo-random inputs, the same on
// every run, so that the test build keeps every target compiling and runs
// it a little.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kInputs = 3000;
constexpr std::size_t kLongest = 300;

// Bytes biased towards what the parsers look at: escapes, brackets,
// separators, digits, control codes, and the bytes of UTF-8.
uint8_t pick_byte(std::mt19937& random) {
  static constexpr uint8_t kTelling[] = {0x1B, '[', ']', 'P', '\\', '/', ':', '.', ';', '?', '0', '1',
                                         '9', 'A', 'z', 0x07, 0x08, 0x0A, 0x0D, 0x9B, 0xC2, 0xE2, 0x80};
  const unsigned roll = random() % 4;
  if (roll == 0) return kTelling[random() % sizeof kTelling];
  return static_cast<uint8_t>(random());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream in(argv[i], std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[i]);
        return 1;
      }
      std::vector<uint8_t> input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
  }
  std::mt19937 random(20261225);
  std::vector<uint8_t> input;
  for (int i = 0; i < kInputs; ++i) {
    input.resize(random() % (kLongest + 1));
    for (uint8_t& byte : input) byte = pick_byte(random);
    LLVMFuzzerTestOneInput(input.data(), input.size());
  }
  std::printf("%d inputs\n", kInputs);
  return 0;
}
