// The Release build's pictures against the goldens: every folder of rows in the demo table
// (data/demo/demos.txt) that names a golden picture is played by the Release program built
// beside the tests, drawing only each picture's frame and the kDrawLead frames before it
// (-drawlead=, as scripts/run.sh plays), and each of those pictures must be its golden pixel
// for pixel. The goldens are drawn from every frame (scripts/renew-golden.sh); the demo tests
// compare the same goldens from the sanitizer build, drawing from a little before their first
// picture on (zMainDrawFrom.h): a picture that depends on the build (an unset byte, a fused
// multiply and add) or on frames drawn long before it (state kept by drawing) fails one or
// the other. The route's pictures are the shared runs' (zMainReplay), the load screen's the
// save tests' (zMainDemoSaves), both from the Release program already.
#include "host/card/hostCard.h"
#include "testDemoTable.h"
#include "zMainDrawFrom.h"
#include "testUtil.h"
#include "testLacks.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qv27test;

namespace {

#ifdef QV27_RELEASE_PROGRAM
constexpr const char* kProgram = QV27_RELEASE_PROGRAM;
constexpr bool kRelease = true;
#else
// Without a Release build beside the tests (-DQV27_TEST_RELEASE=OFF) there is nothing to
// compare: this build's pictures are the demo tests'.
constexpr const char* kProgram = QV27_PROGRAM;
constexpr bool kRelease = false;
#endif

// The table's rows in its order, each with whether it names a golden picture.
struct tableRow {
    std::string name;
    bool golden = false;
};

std::vector<tableRow> tableRows() {
    using namespace demoTableDetail;
    std::vector<tableRow> rows;
    std::ifstream in(demoTablePath());
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> f = split(line, '|');
        tableRow r;
        r.name = trim(f[0]);
        if (f.size() > 5)
            for (const std::string& entry : split(f[5], ';')) {
                // "FRAME GOLDEN: what it shows" names one, "FRAME: what it shows" none.
                const std::string head = trim(entry.substr(0, entry.find(':')));
                if (head.find(' ') != std::string::npos)
                    r.golden = true;
            }
        rows.push_back(r);
    }
    return rows;
}

std::string topFolder(const std::string& row) {
    return row.substr(0, row.find('/'));
}

// The top folders whose rows name a golden picture (a row a/b plays after a, in a's folder),
// but those other tests play on the Release program.
std::vector<std::string> goldenFolders() {
    std::vector<std::string> folders;
    for (const tableRow& r : tableRows()) {
        const std::string top = topFolder(r.name);
        if (!r.golden || top == "route" || top == "saves")
            continue;
        bool seen = false;
        for (const std::string& f : folders)
            seen = seen || f == top;
        if (!seen)
            folders.push_back(top);
    }
    return folders;
}

// A row is played when it or a row after it in its folder (a/b after a) names a golden.
bool played(const std::string& row, const std::vector<tableRow>& rows) {
    for (const tableRow& r : rows)
        if (r.golden && (r.name == row || r.name.rfind(row + "/", 0) == 0))
            return true;
    return false;
}

class zMainReleaseGoldens : public ::testing::TestWithParam<std::string> {};

TEST_P(zMainReleaseGoldens, PicturesMatchTheirGoldens) {
    QV27_NEEDS_DEMO();
    if (!kRelease)
        GTEST_SKIP() << "no Release build beside the tests";
    const std::string top = GetParam();
    const std::string base = scratchDir("rows");
    const std::vector<tableRow> rows = tableRows();
    for (const tableRow& r : rows) {
        if (topFolder(r.name) != top || !played(r.name, rows))
            continue;
        SCOPED_TRACE("demo row " + r.name);
        demoRow row;
        ASSERT_NO_FATAL_FAILURE(readDemoRow(r.name, row));
        const std::string out = base + "/" + r.name;
        std::filesystem::create_directories(out);
        for (const std::string& o : row.options)
            if (o.rfind("cardblocks=", 0) == 0) {
                hostCardDesc card;
                card.blocks = std::atoi(o.c_str() + 11);
                ASSERT_TRUE(hostCardMake((out + "/card").c_str(), false, card)) << o;
            }
        const std::string log = out + "/run.log";
        std::string cmd = std::string("ASAN_OPTIONS=detect_leaks=0 ") + kProgram;
        for (const std::string& a : row.args(out))
            cmd += " '" + a + "'";
        cmd += " -drawlead=" + std::to_string(kDrawLead) + " >" + log + " 2>&1";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << cmd;
        ASSERT_EQ(WEXITSTATUS(status), row.exitStatus) << cmd << "\n" << readFile(log);
        row.expectGoldens(out);
    }
}

std::string folderName(const ::testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(Rows, zMainReleaseGoldens, ::testing::ValuesIn(goldenFolders()),
                         folderName);

} // namespace
