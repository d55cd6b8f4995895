/*
 * Exercises reading a growing log file piece by piece, with a cursor carried from one read to the
 * next. Most tests write a real file in a temporary folder, read it, change it on disk and read
 * again with the returned cursor, checking the lines, the bytes read and whether the read began
 * again at the start. The cursor's inode, offset, size, fingerprint and modification time decide
 * between nothing new, going on and starting over. The last tests need no file: they turn cursors
 * into their stored form and back.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CorvaneKit/Logs/FileCursor.h"
#include "CorvaneKit/Logs/IncrementalFileReader.h"
#include "CorvaneKit/Logs/JSONLineScanner.h"

using namespace corvane;
using Reader = IncrementalFileReader;

namespace {

class LogReader : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so it needs a writable string, and pattern holds
        // the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-reader-XXXXXX");
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "session.jsonl").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Truncating reuses the existing file, so its inode stays the same, which the tests of
    // rewriting in place depend on. The stream is a temporary that closes at the end of the
    // statement, so the bytes are in the file before the next read.
    void write(const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
        std::ofstream(path_, std::ios::binary | mode) << bytes;
    }
    void append(const std::string& bytes) { write(bytes, std::ios::app); }

    struct Read {
        Reader::Result result;
        std::vector<std::string> lines;
        int restarts = 0;
    };

    // Runs one read to its end and gathers what the two callbacks receive. Lines are copied into
    // strings because a view does not own its bytes.
    Read read(const std::optional<FileCursor>& cursor,
              std::int64_t chunk = Reader::defaultChunkSize) {
        Read read;
        auto outcome = Reader::readNewLines(
            path_, cursor, chunk,
            [&](simdjson::padded_string_view line) {
                // simdjson may read up to SIMDJSON_PADDING bytes past the end of its input, so a
                // line without that room could not be parsed in place.
                EXPECT_GE(line.padding(), simdjson::SIMDJSON_PADDING);
                // Huge lines are kept by size so that a failure stays readable.
                read.lines.push_back(line.size() <= 4096
                                         ? std::string(line)
                                         : "<" + std::to_string(line.size()) + " bytes>");
            },
            [&] {
                // The restart has to come before the first line, so that a caller can drop what it
                // kept from the old contents without losing new lines.
                EXPECT_TRUE(read.lines.empty()) << "restart reported after a line";
                ++read.restarts;
            });
        // On a ReadError the pointer is null: the expectation fails, and the test goes on with a
        // default result instead of dereferencing null.
        const auto* result = std::get_if<Reader::Result>(&outcome);
        EXPECT_NE(result, nullptr);
        if (result) read.result = *result;
        return read;
    }

    // value() throws when there is no file information, so the file has to be written before this
    // is called.
    std::uint64_t inode() const { return Reader::fileInfo(path_).value().inode; }

    void setModificationTime(std::int64_t seconds, long nanos) {
        // The first entry is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, nanos}};
        ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    }

    std::filesystem::path dir_;
    std::string path_;
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_F(LogReader, DeliversNonEmptyLinesAndConsumesEmptyOnes) {
    write("a\n\nb\n");
    const Read r = read(std::nullopt);
    EXPECT_EQ(r.lines, (Lines{"a", "b"}));
    // The empty line moves the offset, to 5 of 5 bytes, but is not among the 2 lines read. The
    // expected cursor names only inode, offset and size; fingerprint and time have checks of their
    // own in later tests.
    EXPECT_EQ(r.result.cursor, (FileCursor{inode(), 5, 5}));
    EXPECT_FALSE(r.result.didReset);
    EXPECT_EQ(r.result.linesRead, 2);
    EXPECT_EQ(r.result.bytesRead, 5u);
    EXPECT_EQ(r.restarts, 0);
}

TEST_F(LogReader, KeepsAPartialLastLineForTheNextRead) {
    write("x\ny");
    Read r = read(std::nullopt);
    EXPECT_EQ(r.lines, (Lines{"x"}));
    // The offset stops after "x\n" at 2, while the size of 3 records that the unfinished "y" has
    // been seen.
    EXPECT_EQ(r.result.cursor, (FileCursor{inode(), 2, 3}));

    append("\n");
    r = read(r.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"y"}));
    EXPECT_EQ(r.result.cursor, (FileCursor{inode(), 4, 4}));
    // Two bytes: the appended line feed, and the "y" that is read again because its line began at
    // offset 2.
    EXPECT_EQ(r.result.bytesRead, 2u);
    EXPECT_FALSE(r.result.didReset);
}

TEST_F(LogReader, AppendsAreReadFromTheCursorOnly) {
    write("{\"n\":1}\n");
    Read r = read(std::nullopt);
    append("{\"n\":2}\n{\"n\":3}\n");
    r = read(r.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"{\"n\":2}", "{\"n\":3}"}));
    EXPECT_EQ(r.result.bytesRead, 16u);
}

TEST_F(LogReader, NothingNewReturnsTheCursorAtTheFileSize) {
    write("abc\n");
    const std::uint64_t ino = inode();
    // The cursor claims a size of 999 for a file of 4 bytes. Its offset is already at the real
    // end, so there is nothing to read and no restart, and the returned cursor carries the real
    // size.
    const Read r = read(FileCursor{ino, 4, 999});
    EXPECT_TRUE(r.lines.empty());
    EXPECT_EQ(r.result.cursor, (FileCursor{ino, 4, 4}));
    EXPECT_EQ(r.result.bytesRead, 0u);
    EXPECT_FALSE(r.result.didReset);
}

TEST_F(LogReader, TruncatedFileIsReadFromTheStart) {
    write("abc\n");
    // Offset 10 lies beyond the 4 bytes of the file, so it cannot be a place to go on from.
    const Read r = read(FileCursor{inode(), 10, 10});
    EXPECT_EQ(r.lines, (Lines{"abc"}));
    EXPECT_TRUE(r.result.didReset);
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(r.result.cursor.offset, 4u);
}

TEST_F(LogReader, ReplacedFileIsReadFromTheStartEvenWhenLonger) {
    write("old line\n");
    const Read first = read(std::nullopt);
    // The replacement has 26 bytes against the old 9, so by size alone it would pass for an
    // append; the inode gives it away. Both files exist at once until the rename, so they cannot
    // share an inode number.
    const std::string replacement = path_ + ".new";
    std::ofstream(replacement, std::ios::binary) << "new line one\nnew line two\n";
    ASSERT_EQ(std::rename(replacement.c_str(), path_.c_str()), 0);
    ASSERT_NE(inode(), first.result.cursor.inode);

    const Read r = read(first.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"new line one", "new line two"}));
    EXPECT_TRUE(r.result.didReset);
    EXPECT_EQ(r.restarts, 1);
}

TEST_F(LogReader, ReusedInodeWithoutLineFeedBeforeTheOffsetIsReadFromTheStart) {
    // The old file had "first\n" (offset 6); the new one under the same inode number has other
    // bytes there.
    write("{\"new\":true}\n");
    // This cursor has no fingerprint, so the byte just before the offset must tell: byte 5 of the
    // new text is a quotation mark, not a line feed.
    Read r = read(FileCursor{inode(), 6, 6});
    EXPECT_EQ(r.lines, (Lines{"{\"new\":true}"}));
    EXPECT_TRUE(r.result.didReset);
    EXPECT_EQ(r.restarts, 1);
    EXPECT_EQ(r.result.cursor.offset, 13u);

    // A cursor that does sit after a line feed resumes there.
    write("first\nsecond\n");
    // "first\n" fills bytes 0 to 5, so offset 6 follows a line feed and, without a fingerprint to
    // contradict it, is accepted.
    r = read(FileCursor{inode(), 6, 6});
    EXPECT_EQ(r.lines, (Lines{"second"}));
    EXPECT_FALSE(r.result.didReset);
}

// Rewritten in place (same inode), at least as long and with a line feed before the old offset:
// only the bytes before the cursor tell, and they no longer match.
TEST_F(LogReader, AFileRewrittenInPlaceIsReadFromTheStart) {
    write("{\"input\":5}\n");
    const Read first = read(std::nullopt);
    ASSERT_TRUE(first.result.cursor.fingerprint);
    // Each of these lines takes 12 bytes, so the old offset 12 again falls right after a line feed
    // in a file that has grown to 24.
    write("{\"input\":6}\n{\"input\":7}\n");
    ASSERT_EQ(inode(), first.result.cursor.inode);

    const Read r = read(first.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"{\"input\":6}", "{\"input\":7}"}));
    EXPECT_TRUE(r.result.didReset);
    EXPECT_EQ(r.restarts, 1);

    // Appends keep the bytes before the cursor, and so its fingerprint.
    append("{\"input\":8}\n");
    const Read more = read(r.result.cursor);
    EXPECT_EQ(more.lines, (Lines{"{\"input\":8}"}));
    EXPECT_FALSE(more.result.didReset);
    // The cursor moved from 24 to 36, so the fingerprint now stands for other bytes.
    EXPECT_NE(more.result.cursor.fingerprint, r.result.cursor.fingerprint);
}

TEST_F(LogReader, AFileRewrittenInPlaceAtTheSameSizeIsReadFromTheStart) {
    write("{\"input\":5}\n");
    const FileCursor cursor = read(std::nullopt).result.cursor;
    // A cursor comes back when there is nothing to read and none when a read is needed, so a
    // caller can ask before reading.
    EXPECT_TRUE(Reader::cursorIfNothingNew(path_, cursor));
    write("{\"input\":6}\n");
    EXPECT_FALSE(Reader::cursorIfNothingNew(path_, cursor));
    const Read r = read(cursor);
    EXPECT_EQ(r.lines, (Lines{"{\"input\":6}"}));
    EXPECT_TRUE(r.result.didReset);
}

// A file of the cursor's size and modification time is taken as it was: nothing of it is read,
// which a rewrite that puts the old time back shows.
TEST_F(LogReader, AnUntouchedFileIsNotReadAgain) {
    write("{\"input\":5}\n");
    setModificationTime(1'700'000'000, 250'000'000);
    const FileCursor cursor = read(std::nullopt).result.cursor;
    // Seconds and nanoseconds are joined into one count of nanoseconds: 1'700'000'000 times 10^9,
    // plus 250'000'000.
    ASSERT_EQ(cursor.mtime, 1'700'000'000'250'000'000ULL);
    write("{\"input\":6}\n");
    setModificationTime(1'700'000'000, 250'000'000);

    const auto kept = Reader::cursorIfNothingNew(path_, cursor);
    ASSERT_TRUE(kept);
    // The kept fingerprint still belongs to the old bytes, which shows that the new contents were
    // not looked at.
    EXPECT_EQ(kept->fingerprint, cursor.fingerprint);
    EXPECT_EQ(kept->mtime, cursor.mtime);
    const Read r = read(cursor);
    EXPECT_EQ(r.result.bytesRead, 0u);
    EXPECT_FALSE(r.result.didReset);
    EXPECT_EQ(r.result.cursor.mtime, cursor.mtime);
}

// The same size but another modification time: the fingerprint decides, as without one.
TEST_F(LogReader, ARewriteThatMovesTheModificationTimeIsReadFromTheStart) {
    write("{\"input\":5}\n");
    setModificationTime(1'700'000'000, 0);
    const FileCursor cursor = read(std::nullopt).result.cursor;
    ASSERT_TRUE(cursor.mtime);
    write("{\"input\":6}\n");
    // A single nanosecond of difference must be enough; a comparison in whole seconds would take
    // the rewritten file for the old one.
    setModificationTime(1'700'000'000, 1);

    EXPECT_FALSE(Reader::cursorIfNothingNew(path_, cursor));
    const Read r = read(cursor);
    EXPECT_EQ(r.lines, (Lines{"{\"input\":6}"}));
    EXPECT_TRUE(r.result.didReset);
}

// A time the clock has not yet left behind could be given to the next write too, so it is not
// kept; once the file is found unchanged after it has settled, the cursor takes it.
TEST_F(LogReader, OnlyASettledModificationTimeIsKept) {
    write("a\n");
    // An hour ahead leaves ample room, so the clock cannot catch up with this time however slowly
    // the test runs.
    const auto inAnHour = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count() +
                          3600;
    setModificationTime(inAnHour, 0);
    const FileCursor fresh = read(std::nullopt).result.cursor;
    EXPECT_FALSE(fresh.mtime);
    EXPECT_FALSE(read(fresh).result.cursor.mtime);

    setModificationTime(1'700'000'000, 0);
    // fresh has no time to compare, so the unchanged bytes before its offset have to show that the
    // file is the same; only then can the cursor take the settled time.
    const auto settled = Reader::cursorIfNothingNew(path_, fresh);
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->mtime, 1'700'000'000'000'000'000ULL);
    const Read again = read(fresh);
    EXPECT_EQ(again.result.bytesRead, 0u);
    EXPECT_EQ(again.result.cursor.mtime, settled->mtime);
}

TEST_F(LogReader, ANothingNewReadKeepsTheFingerprint) {
    write("a\n");
    const FileCursor cursor = read(std::nullopt).result.cursor;
    const Read r = read(cursor);
    EXPECT_EQ(r.result.bytesRead, 0u);
    EXPECT_EQ(r.result.cursor.fingerprint, cursor.fingerprint);
}

TEST_F(LogReader, ReusedInodeAfterDeleteAndCreate) {
    write("line one\nline two\n");
    const Read first = read(std::nullopt);
    std::filesystem::remove(path_);
    write("a longer replacement line\n");
    // A file system may or may not give the freed number to the next file. With a new number this
    // would only repeat the test of a replaced file, so it is skipped.
    if (inode() != first.result.cursor.inode) GTEST_SKIP() << "file system gave a new inode";
    const Read r = read(first.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"a longer replacement line"}));
    EXPECT_TRUE(r.result.didReset);
}

TEST_F(LogReader, LinesLongerThanTheChunkArriveWholeAndOnce) {
    const std::string longLine(100, 'L');
    // Only the line feed ends a line, so the carriage return stays in "bc\r". The second long line
    // has one byte more, so that the two cannot be mistaken for each other.
    const std::string content = "a\n" + longLine + "\n\nbc\r\n" + longLine + "z\n";
    write(content);
    // A chunk size below 1 reads one byte at a time.
    for (std::int64_t chunk : {-5, 0, 1, 2, 3, 7, 64, 1 << 20}) {
        SCOPED_TRACE(chunk);
        const Read r = read(std::nullopt, chunk);
        EXPECT_EQ(r.lines, (Lines{"a", longLine, "bc\r", longLine + "z"}));
        EXPECT_EQ(r.result.cursor.offset, content.size());
        // All 210 bytes are counted once for every chunk size, even where a line is put together
        // from many chunks.
        EXPECT_EQ(r.result.bytesRead, content.size());
    }
}

TEST_F(LogReader, LinesCanBeParsedInPlace) {
    write("{\"type\":\"user\",\"n\":1}\n{\"type\":\"assistant\",\"n\":2}\n");
    simdjson::dom::parser parser;
    std::vector<std::int64_t> numbers;
    // With 8 bytes to a chunk each line spans several of them. The number is taken inside the
    // callback because the next parse reuses the parser's memory and invalidates the object.
    Reader::readNewLines(path_, std::nullopt, 8, [&](simdjson::padded_string_view line) {
        auto object = JSONLineScanner::object(parser, line);
        ASSERT_TRUE(object.has_value());
        numbers.push_back((*object)["n"].get_int64().value());
    });
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2}));
}

TEST_F(LogReader, OversizeLineIsSkippedAndNeverReadAgain) {
    // Ten bytes over the limit, and without a line feed, so the end of the line is still unknown
    // after the first read.
    const std::string huge(Reader::maxLineBytes + 10, 'x');
    write("a\n" + huge);
    Read r = read(std::nullopt);
    EXPECT_EQ(r.lines, (Lines{"a"}));
    // The offset waits at the start of the long line, while the size records how far the file has
    // been looked at; the next read goes on from that size.
    EXPECT_EQ(r.result.cursor.offset, 2u);
    EXPECT_EQ(r.result.cursor.size, 2 + huge.size());

    // Unchanged: nothing is read at all.
    r = read(r.result.cursor);
    EXPECT_EQ(r.result.bytesRead, 0u);
    EXPECT_TRUE(r.lines.empty());

    // More of the same line, then its end and a normal line: only the new bytes are read.
    append("yyyy");
    r = read(r.result.cursor);
    EXPECT_EQ(r.result.bytesRead, 4u);
    EXPECT_TRUE(r.lines.empty());
    append("yy\n{\"after\":1}\n");
    r = read(r.result.cursor);
    EXPECT_EQ(r.lines, (Lines{"{\"after\":1}"}));
    // Three bytes end the long line and 12 make up the next one. Nothing before them is read
    // again, as an oversize line will never be delivered.
    EXPECT_EQ(r.result.bytesRead, 15u);
    EXPECT_FALSE(r.result.didReset);
    const std::uint64_t end = 2 + huge.size() + 4 + 15;
    EXPECT_EQ(r.result.cursor, (FileCursor{inode(), end, end}));
}

// A long line written slowly: each read looks only at what was appended, and the line is read
// whole once, when its line feed arrives.
TEST_F(LogReader, AnUnfinishedLineIsNotReadAgainUntilItEnds) {
    // This line is far below the limit, so it must be delivered whole once it ends, unlike the
    // oversize one above.
    const std::string start(100'000, 'x');
    write("a\n" + start);
    Read r = read(std::nullopt, 4096);
    EXPECT_EQ(r.result.cursor.offset, 2u);
    EXPECT_EQ(r.result.cursor.size, 2 + start.size());

    std::uint64_t bytes = 0;
    for (int i = 0; i < 5; ++i) {
        append(std::string(1000, 'y'));
        r = read(r.result.cursor, 4096);
        EXPECT_TRUE(r.lines.empty());
        bytes += r.result.bytesRead;
    }
    EXPECT_EQ(bytes, 5'000u) << "appended bytes only";

    append("z\nb\n");
    r = read(r.result.cursor, 4096);
    ASSERT_EQ(r.lines.size(), 2u);
    // 100'000 bytes at the start, five times 1000 and the final "z". That is above 4096, so the
    // fixture keeps only the size.
    EXPECT_EQ(r.lines[0], "<105001 bytes>");
    EXPECT_EQ(r.lines[1], "b");
    // The 4 appended bytes show that the line has ended; its 105'000 earlier bytes are then read
    // again from offset 2 to deliver it.
    EXPECT_EQ(r.result.bytesRead, 4u + 105'000u) << "the line once, with its start";
    const std::uint64_t end = 2 + 105'001 + 1 + 2;
    EXPECT_EQ(r.result.cursor, (FileCursor{inode(), end, end}));
}

TEST_F(LogReader, OversizeLineEndedWithinOneReadIsSkipped) {
    const std::string huge(Reader::maxLineBytes + 1, 'x');
    const std::string content = "a\n" + huge + "\nb\n";
    write(content);
    const Read r = read(std::nullopt);
    EXPECT_EQ(r.lines, (Lines{"a", "b"}));
    EXPECT_EQ(r.result.cursor.offset, content.size());
    // The skipped line moves the offset to the end of the file but is not counted as read.
    EXPECT_EQ(r.result.linesRead, 2);
}

TEST_F(LogReader, LineOfExactlyTheMaximumIsDelivered) {
    // The line feed does not count towards the limit, so the file may be one byte larger than
    // maxLineBytes.
    const std::string longest(Reader::maxLineBytes, 'x');
    write(longest + "\n");
    EXPECT_EQ(read(std::nullopt).lines, (Lines{"<16777216 bytes>"}));
}

TEST_F(LogReader, FileShorterThanASkippedLineRestarts) {
    const std::string huge(Reader::maxLineBytes + 10, 'x');
    write("a\n" + huge);
    // The offset is 2 and the size is beyond 16 MiB. The new file also begins with "a\n", so the
    // bytes before the offset still match; only its size of 8 shows that it was replaced.
    const FileCursor skipping = read(std::nullopt).result.cursor;
    write("a\nshort\n");
    const Read r = read(skipping);
    EXPECT_TRUE(r.result.didReset);
    EXPECT_EQ(r.lines, (Lines{"a", "short"}));
}

TEST_F(LogReader, FailuresReturnTheUnavailablePath) {
    const std::string missing = (dir_ / "missing.jsonl").string();
    auto outcome = Reader::readNewLines(missing, std::nullopt, 1 << 20, [](auto) {});
    ASSERT_TRUE(std::holds_alternative<Reader::ReadError>(outcome));
    EXPECT_EQ(std::get<Reader::ReadError>(outcome).path, missing);

    // A directory stats and opens but is not a file to read.
    const std::string folder = (dir_ / "folder").string();
    std::filesystem::create_directory(folder);
    outcome = Reader::readNewLines(folder, std::nullopt, 1 << 20, [](auto) {});
    ASSERT_TRUE(std::holds_alternative<Reader::ReadError>(outcome));
    EXPECT_EQ(std::get<Reader::ReadError>(outcome).path, folder);
}

TEST_F(LogReader, FileInfoReportsInodeSizeAndModificationTime) {
    write("12345");
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 250'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
    struct stat st {};
    ASSERT_EQ(stat(path_.c_str(), &st), 0);

    const auto info = Reader::fileInfo(path_);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->inode, st.st_ino);
    EXPECT_EQ(info->size, 5u);
    // A double of this magnitude moves in steps of about 0.24 microseconds. It holds a quarter of
    // a second exactly, but full nanoseconds need the integer checked next.
    EXPECT_DOUBLE_EQ(info->modificationTime.secondsSince1970, 1'700'000'000.25);
    EXPECT_EQ(info->mtimeNanos, 1'700'000'000'250'000'000ULL);
    EXPECT_FALSE(Reader::fileInfo((dir_ / "missing").string()).has_value());
}

TEST(FileCursorForm, RoundTripsEveryUnsignedValue) {
    // The second cursor's values lie at or above 2^63 in two members and at 2^63 in the third, so
    // a stored form limited to signed integers would lose them.
    for (const FileCursor cursor :
         {FileCursor{1, 2, 3}, FileCursor{~0ULL, 1ULL << 63, (1ULL << 63) + 5},
          FileCursor{0, 0, 0}}) {
        const PropertyValue form = cursor.propertyValue();
        EXPECT_EQ(form.asDictionary()->size(), 3u);
        EXPECT_EQ(FileCursor::fromPropertyValue(form), cursor);
    }
}

TEST(FileCursorForm, FingerprintAndModificationTimeAreOptionalKeys) {
    // The fingerprint has its top bit set, and the time ends in 1, so passing through a signed
    // range check or a double would show as a changed value.
    const FileCursor cursor{1, 2, 3, 0xfedcba9876543210ULL, 1'700'000'000'000'000'001ULL};
    const PropertyValue form = cursor.propertyValue();
    EXPECT_EQ(form.asDictionary()->size(), 5u);
    EXPECT_EQ(FileCursor::fromPropertyValue(form).fingerprint, cursor.fingerprint);
    EXPECT_EQ(FileCursor::fromPropertyValue(form).mtime, cursor.mtime);
    // Cursors of older indexes have neither.
    const FileCursor older = FileCursor::fromPropertyValue(FileCursor{1, 2, 3}.propertyValue());
    EXPECT_FALSE(older.fingerprint);
    EXPECT_FALSE(older.mtime);
    for (const char* key : {"fingerprint", "mtime"}) {
        // A fresh copy for each key leaves the other one valid, so the exception can come only
        // from the text in place of an integer.
        PropertyValue::Dictionary wrong = *form.asDictionary();
        wrong[key] = "12";
        EXPECT_THROW(FileCursor::fromPropertyValue(wrong), PropertyDecodeError) << key;
    }
}

TEST(FileCursorForm, EveryKeyIsRequiredAndMustBeAnInteger) {
    for (const char* key : {"inode", "offset", "size"}) {
        SCOPED_TRACE(key);
        PropertyValue::Dictionary form = *FileCursor{1, 2, 3}.propertyValue().asDictionary();
        // The key is first absent and then present with text, so the two ways to fail are tested
        // apart.
        form.erase(key);
        EXPECT_THROW(FileCursor::fromPropertyValue(form), PropertyDecodeError);
        form[key] = "12";
        EXPECT_THROW(FileCursor::fromPropertyValue(form), PropertyDecodeError);
    }
    EXPECT_THROW(FileCursor::fromPropertyValue(PropertyValue("cursor")), PropertyDecodeError);
}
