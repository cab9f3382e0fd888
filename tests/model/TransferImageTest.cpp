/*
 * Checks which images the transfer loaders take, which they refuse and what message a refusal
 * gives. Chunk and operator+ assemble dump images in memory from a four-character tag, a
 * little-endian length and filler. IsDumpImage is run on such bytes directly, while the fixture
 * writes them to a temporary folder for LoadDumpImage and LoadFirmwareImage to read.
 */
#include "model/TransferImage.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Chunk(const char* tag, std::uint32_t length, std::size_t dataBytes)
{
    // length is what the header claims and dataBytes is what follows it, so the two can disagree:
    // 20 claimed over 19 bytes makes a chunk that runs past the end.
    Bytes chunk(tag, tag + 4);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    chunk.resize(chunk.size() + dataBytes, 0xA5);
    return chunk;
}

Bytes Chunk(const char* tag, std::uint32_t length)
{
    return Chunk(tag, length, length);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(TransferImage, DumpImageIsAWalkOfWholeChunksWithKnownTags)
{
    const struct {
        const char* what;
        Bytes image;
        bool valid;
    } cases[] = {
        {"empty", {}, true},
        {"two chunks", Chunk("AFD ", 300) + Chunk("AED ", 0), true},
        {"length runs past the end", Chunk("AFD ", 10) + Chunk("AED ", 20, 19), false},
        {"foreign tag", Chunk("AFD ", 10) + Chunk("XYZ ", 4), false},
        {"tag in lower case", Chunk("afd ", 4), false},
        {"a partial chunk header at the end", Chunk("AFD ", 4) + Bytes{'A', 'E', 'D', ' ', 0}, false},
        {"a length beyond 28 bits", Chunk("AFD ", 1u << 28, 0), false},
        {"a length near 4 GiB", Chunk("AFD ", 0xFFFFFFF8u, 0), false},
    };
    // In the last row 0xFFFFFFF8 plus the 8 header bytes wraps to 0 in 32-bit arithmetic, so a
    // walk that adds that way would not notice the chunk running past the end.
    for (const auto& c : cases)
        EXPECT_EQ(IsDumpImage(c.image), c.valid) << c.what;
}

class TransferImageFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process ID keeps test processes that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("trx-images-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is closed at the end of this statement, before a loader
        // opens the path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

private:
    fs::path dir_;
};

TEST_F(TransferImageFile, RefusesBadFilesWithAMessageNamingThem)
{
    const Bytes dump = Chunk("AFD ", 200) + Chunk("AED ", 3);
    EXPECT_EQ(LoadDumpImage(Write("show.kmw", dump)).bytes, dump);
    EXPECT_EQ(LoadDumpImage(Write("SHOW.KMW", dump)).problem, ImageProblem::None);
    EXPECT_EQ(LoadFirmwareImage(Write("full.bin", Bytes(65536, 1))).bytes.size(), 65536u);

    // The "missing" row points into a folder that does not exist. Its expected text shows that a
    // message names just the last part of the path.
    const struct {
        const char* what;
        bool firmware;
        std::string path;
        const char* text;
    } refused[] = {
        {"wrong extension", false, Write("show.bin", dump), "The file \"show.bin\" is not a KMW dump image!"},
        {"chunk past the end", false, Write("cut.kmw", Bytes(dump.begin(), dump.end() - 1)),
         "The file \"cut.kmw\" is not a valid dump image!"},
        {"foreign tag", false, Write("odd.kmw", Chunk("ABC ", 2)), "The file \"odd.kmw\" is not a valid dump image!"},
        {"missing", false, Write("none.kmw", {}) + ".gone/none.kmw", "The file \"none.kmw\" could not be opened!"},
        {"empty firmware", true, Write("empty.bin", {}), "The file \"empty.bin\" is empty!"},
        {"firmware beyond the 16-bit address", true, Write("big.bin", Bytes(65537, 0)),
         "The file \"big.bin\" is larger than 65536 bytes!"},
    };
    for (const auto& r : refused) {
        const TransferImage image = r.firmware ? LoadFirmwareImage(r.path) : LoadDumpImage(r.path);
        EXPECT_NE(image.problem, ImageProblem::None) << r.what;
        EXPECT_TRUE(image.bytes.empty()) << r.what;
        EXPECT_EQ(ImageProblemText(image, r.path), r.text) << r.what;
    }
}

} // namespace
