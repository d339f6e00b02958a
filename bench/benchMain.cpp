#include "benchMain.h"

#include <string>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& sentences() {
    static std::vector<std::pair<std::string, std::string>> kept;
    return kept;
}

} // namespace

void benchKeepSentence(const char* what, const char* sentence) {
    for (auto& [name, text] : sentences())
        if (name == what) {
            text = sentence;
            return;
        }
    sentences().emplace_back(what, sentence);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nEach figure against its budget:\n");
    for (const auto& [name, text] : sentences())
        std::printf("  %s\n", text.c_str());
    return 0;
}
