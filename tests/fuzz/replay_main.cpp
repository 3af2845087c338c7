// Runs each file of the given folders (and each given file) once through a reader's LLVMFuzzerTestOneInput,
// so that an ordinary build replays the fuzzers' seed inputs as a test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Gathers input paths from the arguments, sorts them and passes the bytes of each to the
// LLVMFuzzerTestOneInput this program is linked with. A broken check aborts the process inside
// that call, so exit code 0 means that all inputs passed, and 2 a bad argument or an unreadable
// file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const fs::path given(argv[i]);
        // Subfolders are not entered.
        if (fs::is_directory(given)) {
            for (const auto& entry : fs::directory_iterator(given))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else if (fs::is_regular_file(given)) {
            inputs.push_back(given);
        } else {
            std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
            return 2;
        }
    }
    // An empty folder ends here, so a replay without inputs fails instead of passing.
    if (inputs.empty()) {
        std::fprintf(stderr, "usage: %s FOLDER-OR-FILE... (at least one input)\n", argv[0]);
        return 2;
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& input : inputs) {
        std::ifstream file(input, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A failed open sets failbit without eofbit.
        if (!file.good() && !file.eof()) {
            std::fprintf(stderr, "cannot read %s\n", input.c_str());
            return 2;
        }
        // Printed before the call, so after an abort the last name shown is the culprit.
        std::fprintf(stderr, "%s (%zu bytes)\n", input.filename().c_str(), bytes.size());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("%zu inputs replayed\n", inputs.size());
    return 0;
}
