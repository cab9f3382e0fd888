/*
 * Feeds filter list text to the reader and compares the resulting list, or the reported line and
 * expectation, with tables of cases. Lists are also written out and read back, which ties the
 * writer's format to what the reader accepts. The file tests put the same reader and writer behind
 * real paths in a temporary folder that exists for one test at a time.
 */
#include "model/dsp/FilterList.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using filterlist::Filter;
using filterlist::FilterType;

// What one filter line must yield. Lines of type None yield nothing, so a case can expect fewer
// entries than its text has filter lines.
struct Parsed {
    FilterType type;
    bool on;
    double hz;
    double gain;
    double q;
};

struct ReadCase {
    const char* name;
    const char* text;
    double preamp;
    std::vector<Parsed> filters;
};

// One over the square root of two, the Q expected where a shelf or pass line states none.
constexpr double kDefaultQ = 0.70710678118654752;

TEST(FilterListTest, ReadsEveryTypeAndSpelling)
{
    // The slope decides the shelf type: "LS 6dB" gives kLowShelf1, while "HSC 12dB" stays
    // kHighShelf. A bandwidth in octaves is turned into a Q: one octave gives sqrt(2) / (2 - 1) =
    // 1.41421356. Pass filters and the others without a gain expect 0 dB.
    const ReadCase cases[] = {
        {"peak with preamp",
         "Preamp: -3.5 dB\nFilter 1: ON PK Fc 100 Hz Gain -3.0 dB Q 2.00\n",
         -3.5,
         {{FilterType::kPeak, true, 100, -3, 2}}},
        {"header lines, none and off",
         "Filter Settings file\n\nRoom EQ V5.20\nNotes:\nFilter 1: ON None\nFilter 2: OFF PK Fc 50 Hz Gain 2 dB Q 1\n"
         "Filter 3: OFF None\n",
         0,
         {{FilterType::kPeak, false, 50, 2, 1}}},
        {"tabs, several spaces and CR LF",
         "Filter  1:\tON\tPK  Fc\t1000   Hz Gain\t+4.5 dB  Q 0.7\r\n",
         0,
         {{FilterType::kPeak, true, 1000, 4.5, 0.7}}},
        {"commas as decimal marks",
         "Preamp: -1,5 dB\nFilter 1: ON PK Fc 1234,5 Hz Gain -2,5 dB Q 1,41\n",
         -1.5,
         {{FilterType::kPeak, true, 1234.5, -2.5, 1.41}}},
        {"units stuck to numbers, lower case",
         "preamp:-2dB\nfilter 1: on pk fc 200hz gain -1db q 3\n",
         -2,
         {{FilterType::kPeak, true, 200, -1, 3}}},
        {"shelves",
         "Filter 1: ON LS Fc 80 Hz Gain 3 dB\nFilter 2: ON LSC Fc 90 Hz Gain 2 dB Q 0.9\nFilter 3: ON HS Fc 8000 Hz "
         "Gain -2 dB\n"
         "Filter 4: ON HSC 12dB Fc 9000 Hz Gain -1 dB Q 0.6\nFilter 5: ON LS 6dB Fc 100 Hz Gain 4 dB\n"
         "Filter 6: ON HS 6dB Fc 7000 Hz Gain 1 dB\n",
         0,
         {{FilterType::kLowShelf, true, 80, 3, kDefaultQ},
          {FilterType::kLowShelf, true, 90, 2, 0.9},
          {FilterType::kHighShelf, true, 8000, -2, kDefaultQ},
          {FilterType::kHighShelf, true, 9000, -1, 0.6},
          {FilterType::kLowShelf1, true, 100, 4, kDefaultQ},
          {FilterType::kHighShelf1, true, 7000, 1, kDefaultQ}}},
        {"pass filters and the rest",
         "Filter 1: ON HP Fc 40 Hz\nFilter 2: ON HPQ Fc 45 Hz Q 0.5\nFilter 3: ON LP Fc 16000 Hz\nFilter 4: ON LPQ Fc "
         "15000 Hz Q 0.9\n"
         "Filter 5: ON NO Fc 60 Hz Q 10\nFilter 6: ON AP Fc 500 Hz Q 1\nFilter 7: ON BP Fc 500 Hz Q 1\n"
         "Filter 8: ON PK Fc 300 Hz Gain -4 dB BW Oct 1\n",
         0,
         {{FilterType::kHighPass, true, 40, 0, kDefaultQ},
          {FilterType::kHighPass, true, 45, 0, 0.5},
          {FilterType::kLowPass, true, 16000, 0, kDefaultQ},
          {FilterType::kLowPass, true, 15000, 0, 0.9},
          {FilterType::kNotch, true, 60, 0, 10},
          {FilterType::kAllPass, true, 500, 0, 1},
          {FilterType::kBandPass, true, 500, 0, 1},
          {FilterType::kPeak, true, 300, -4, 1.41421356}}},
        {"an empty list", "Preamp: 0 dB\nFilter 1: ON None\n", 0, {}},
        {"an empty file", "", 0, {}},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = filterlist::Read(c.text);
        // Fatal, because the lines below dereference the list; on failure it prints the reader's
        // own line number and expectation.
        ASSERT_TRUE(r.list) << r.error.line << ": " << r.error.expected;
        EXPECT_DOUBLE_EQ(r.list->preampDb, c.preamp);
        // Must stop the test on a mismatch, since the loop indexes the read filters by the
        // expected count.
        ASSERT_EQ(r.list->filters.size(), c.filters.size());
        for (std::size_t i = 0; i < c.filters.size(); ++i) {
            const Filter& f = r.list->filters[i];
            EXPECT_EQ(f.type, c.filters[i].type) << i;
            EXPECT_EQ(f.on, c.filters[i].on) << i;
            EXPECT_DOUBLE_EQ(f.frequencyHz, c.filters[i].hz) << i;
            EXPECT_DOUBLE_EQ(f.gainDb, c.filters[i].gain) << i;
            // A tolerance is needed because the Q worked out from an octave bandwidth is listed
            // with eight decimals, too few for an exact comparison.
            EXPECT_NEAR(f.q, c.filters[i].q, 1e-7) << i;
        }
    }
}

TEST(FilterListTest, NamesTheLineAndWhatWasExpected)
{
    // The expected text is a fragment searched for inside the message, so wording around it may
    // change without breaking a case.
    struct Bad {
        const char* text;
        int line;
        const char* expected;
    };
    const Bad cases[] = {
        {"Filter 1: ON PK Fc 100 Hz Gain -3 dB\n", 1, "\"Q <value>\" in a PK filter"},
        {"Preamp: 0 dB\n\nFilter 1: ON PK Fc abc Hz Gain 1 dB Q 1\n", 3, "a frequency in Hz after Fc"},
        {"Filter 1: ON XX Fc 100 Hz\n", 1, "a filter type"},
        {"Filter 1: YES PK Fc 100 Hz Gain 1 dB Q 1\n", 1, "ON or OFF"},
        {"Filter 1: ON LS Fc 100 Hz Q 1\n", 1, "\"Gain <gain> dB\" in a LSC filter"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 0\n", 1, "a Q above 0"},
        {"Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1 Slope 3\n", 1, "found \"Slope\""},
        {"Filter 1: ON HP Fc 30000 Hz\n", 1, "below half the sample rate"},
        {"Preamp: loud\n", 1, "Preamp: <gain> dB"},
        {"freq\tdB\n20 -3.1\n30 -2.0\n", 1, "lines such as"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = filterlist::Read(c.text);
        ASSERT_FALSE(r.list);
        EXPECT_EQ(r.error.line, c.line);
        EXPECT_NE(r.error.expected.find(c.expected), std::string::npos) << r.error.expected;
    }
    // The length is given because the text holds a zero byte: 15 characters, the zero and "Fc"
    // make 18. Without it the string would end after "PK" and the binary check would not be
    // reached.
    const auto binary = filterlist::Read(std::string("Filter 1: ON PK\0Fc", 18));
    ASSERT_FALSE(binary.list);
    EXPECT_EQ(binary.error.expected, "a text file, found binary data");
}

TEST(FilterListTest, WritesWhatItReadsBackWithPointsWhateverTheLocale)
{
    filterlist::FilterList list;
    list.preampDb = -2.5;
    // The low shelf's Q of 0 never reaches the text, since its 6 dB form is written without one.
    list.filters = {{1, true, FilterType::kPeak, 1234.5, -3.0, 2.125, 0},
                    {2, true, FilterType::kNone, 0, 0, 0, 0},
                    {3, false, FilterType::kLowShelf1, 83.25, 6.0, 0, 0},
                    {4, true, FilterType::kLowPass, 13700, 0, 0.5, 0}};
    const std::string text = filterlist::Write(list);
    // Frequencies get two decimals, gains one and Qs four, with a point as the decimal mark. A low
    // pass is spelt LPQ so that its Q can follow.
    EXPECT_EQ(text, "Preamp: -2.5 dB\n"
                    "Filter 1: ON PK Fc 1234.50 Hz Gain -3.0 dB Q 2.1250\n"
                    "Filter 2: ON None\n"
                    "Filter 3: OFF LS 6dB Fc 83.25 Hz Gain 6.0 dB\n"
                    "Filter 4: ON LPQ Fc 13700.00 Hz Q 0.5000\n");
    const auto back = filterlist::Read(text);
    ASSERT_TRUE(back.list);
    // The None entry is written as line "Filter 2" but dropped on reading, so three of the four
    // return and the shelf moves to index 1.
    ASSERT_EQ(back.list->filters.size(), 3u);
    EXPECT_EQ(back.list->filters[1].type, FilterType::kLowShelf1);
    EXPECT_FALSE(back.list->filters[1].on);
    EXPECT_DOUBLE_EQ(back.list->filters[0].q, 2.125);
}

// Gives a test its own folder, named after the process ID so that test processes running side by
// side do not share files. It is deleted with its contents after the test.
class FilterListFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path() / ("trx-filterlist-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Put(const char* name, const std::string& bytes)
    {
        const auto path = dir_ / name;
        // Binary mode keeps zero bytes and line ends as given. The unnamed stream closes at the
        // end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }
    std::filesystem::path dir_;
};

TEST_F(FilterListFileTest, RefusesWhatIsNoFilterListBeforeReadingItWhole)
{
    // One byte over the limit is the smallest size that must be refused. The content is plain
    // letters, so size is the sole reason to refuse it.
    const std::string huge = Put("huge.txt", std::string(filterlist::kMaxFileBytes + 1, 'a'));
    EXPECT_NE(filterlist::ReadFile(huge).message.find("too large"), std::string::npos);
    // Sixteen bytes with zeros among them, hence the explicit length.
    const std::string binary = Put("image.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_NE(filterlist::ReadFile(binary).message.find("not a text file"), std::string::npos);
    // A folder's path is answered like a path with no file behind it.
    EXPECT_NE(filterlist::ReadFile(dir_.string()).message.find("no file"), std::string::npos);

    const std::string bad = Put("bad.txt", "Preamp: 0 dB\nFilter 1: ON PK Fc 100 Hz Gain 1 dB\n");
    const auto r = filterlist::ReadFile(bad);
    EXPECT_FALSE(r.list);
    // The file reader wraps the reader's line and expectation into one sentence, with the path in
    // quotes.
    EXPECT_EQ(r.message, "\"" + bad + "\", line 2: expected \"Q <value>\" in a PK filter.");
}

TEST_F(FilterListFileTest, WritesAFileAndNeverOntoAFolder)
{
    filterlist::FilterList list;
    list.filters = {{1, true, FilterType::kPeak, 100, -3, 2, 0}};
    const std::string path = (dir_ / "eq.txt").string();
    // An empty string means success; otherwise the returned text says what went wrong, as the
    // folder case below relies on.
    EXPECT_EQ(filterlist::WriteFile(path, list), "");
    const auto r = filterlist::ReadFile(path);
    ASSERT_TRUE(r.list) << r.message;
    EXPECT_EQ(r.list->filters.size(), 1u);
    EXPECT_NE(filterlist::WriteFile(dir_.string(), list), "");
}

} // namespace
