// The log writer thread on its own, against a disk in memory that fails on
// demand.
#include "logging/log_thread.h"
#include "testing/core_fixture.h"
#include "testing/same_bytes.h"
#include "testing/fake_log_files.h"

#include <gtest/gtest.h>

#include <future>

using namespace tarvos;
using namespace tarvos::testing;

namespace {

// count lines numbered from first, as the file should hold them.
LogBuffer Batch(int first, int count)
{
    // Each line's text carries its own number, so a line written twice, dropped or out of place
    // shows up as a byte difference against the expected text.
    LogBuffer b;
    for (int i = first; i < first + count; ++i)
        b.add(Nmea("GPTXT,01,01,02,line " + std::to_string(i)));
    return b;
}

// Forwards to the fixture's static poll, so the tests that do not derive from CoreFixture can also
// wait in real time for the writer thread.
bool WaitFor(const std::function<bool()>& pred) { return CoreFixture::waitFor(pred); }

// Each test gets a fresh in-memory disk and a writer with /logs/a.tmp already open as its text
// file; expected collects every handed batch in hand-over order.
class LogThread : public ::testing::Test {
protected:
    FakeLogFiles files;
    // Declared after files, so it is destroyed first: the disk outlives any write the writer still
    // has under way when a test ends.
    TLogThread writer;
    std::string expected;

    void SetUp() override
    {
        std::string error;
        // The error text is not checked, since the fake disk is expected to create the file here.
        writer.OpenText(files.create("/logs/a.tmp", error));
    }
    // Hands a batch over and waits until the writer has tried to write it.
    void hand(int first, int count)
    {
        LogBuffer b = Batch(first, count);
        expected += b.text;
        // The flush count is taken before the hand-over, so the wait below is for this batch's
        // flush and not an earlier one.
        const int flushes = files.flushCalls;
        writer.SwapLogBuffers(b);
        EXPECT_TRUE(b.empty()) << "the active buffer comes back empty";
        // The writer makes one flush per write, so a higher flush count means this batch's write
        // has been tried, whether or not it succeeded.
        ASSERT_TRUE(WaitFor([&] { return files.flushCalls > flushes; }));
    }
};

TEST_F(LogThread, EachBatchIsOneWriteAndOneFlushInHandOverOrder)
{
    hand(0, 501);
    EXPECT_TRUE(SameBytes(files.content("/logs/a.tmp"), expected));
    hand(501, 600);
    hand(1101, 700);
    // Three writes for three batches: each hand() waits for the flush, so no batch is queued
    // behind another and none are merged.
    EXPECT_EQ(files.writeCalls, 3);
    EXPECT_EQ(files.flushCalls, 3);
    // Finish comes before WaitResult; the result is only read once the writer has finished.
    writer.Finish(true);
    const TLogThread::Result r = writer.WaitResult();
    EXPECT_TRUE(r.textSaved());
    EXPECT_TRUE(SameBytes(files.content("/logs/a.tmp"), expected));
}

TEST_F(LogThread, HandOversReturnAtOnceWhileTheMediumHangsAndQueueInOrder)
{
    // The first write will block inside the fake disk until releaseWrites is called.
    files.holdWrites();
    LogBuffer first = Batch(0, 501);
    expected = first.text;
    writer.SwapLogBuffers(first);
    // More batches are queued only once the writer is inside the held write, so they must wait
    // behind it.
    ASSERT_TRUE(WaitFor([&] { return files.writeWaiting(); }));

    // The writer sits in a write that does not return; the event thread's
    // hand-overs must not wait for it.
    auto handOvers = std::async(std::launch::async, [&] {
        for (int k = 0; k < 5; ++k) {
            LogBuffer b = Batch(501 + 600 * k, 600);
            expected += b.text;
            writer.SwapLogBuffers(b);
        }
        std::string capture = "raw";
        writer.HandCapture(capture);
        (void)writer.health();
        (void)writer.TakeResult();
    });
    // The writes are released whether or not the hand-overs returned in time; otherwise
    // handOvers.wait() below would never return.
    const bool returned = handOvers.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    files.releaseWrites();
    handOvers.wait();
    EXPECT_TRUE(returned) << "a hand-over waited for the disk";

    writer.Finish(true);
    EXPECT_TRUE(writer.WaitResult().textSaved());
    EXPECT_TRUE(SameBytes(files.content("/logs/a.tmp"), expected));
    // There are two writes: the held first batch, then the five batches queued behind it together.
    EXPECT_EQ(files.writeCalls, 2) << "the batches queued behind the first go out as one";
}

TEST_F(LogThread, BatchTheMediumRefusedIsWrittenAgainWithTheNextOnceItTakesDataExactlyOnce)
{
    const struct Case {
        const char* name;
        bool refuseWrite;
        std::size_t partial;   // bytes a refused write still puts down
        bool refuseFlush;
    } cases[] = {
        {"disk full before the batch", true, 0, false},
        {"disk full in the middle of a line", true, 37, false},
        {"disk full after all but the last byte", true, 0, false},
        {"medium gone: the flush is refused", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLogFiles disk;
        TLogThread w;
        std::string error;
        w.OpenText(disk.create("/logs/b.tmp", error));
        std::string want;
        auto handTo = [&](int first, int count) {
            LogBuffer b = Batch(first, count);
            want += b.text;
            const int flushes = disk.flushCalls;
            w.SwapLogBuffers(b);
            ASSERT_TRUE(WaitFor([&] { return disk.flushCalls > flushes; }));
        };
        handTo(0, 600);
        disk.failWrites = c.refuseWrite;
        // In the "last byte" case, the refused write still puts down every byte of the 520-line
        // batch except the last one.
        disk.partialBytes = std::string(c.name).find("last byte") != std::string::npos
                                ? Batch(600, 520).text.size() - 1
                                : c.partial;
        disk.failFlush = c.refuseFlush;
        handTo(600, 520);
        // The writer reports the refusal through health() on its own, without a Finish.
        EXPECT_TRUE(WaitFor([&] { return w.health().failing; }));
        EXPECT_FALSE(w.health().error.empty());
        handTo(1120, 510);   // still refused: kept with the one before

        disk.failWrites = false;
        disk.failFlush = false;
        // The disk takes data again, so the refused batches and this one are written. The file
        // must then hold each of the four batches exactly once, so any bytes a refused write
        // already put down are not written again.
        handTo(1630, 505);
        EXPECT_TRUE(WaitFor([&] { return !w.health().failing; })) << "the medium takes data again";
        EXPECT_TRUE(SameBytes(disk.content("/logs/b.tmp"), want));

        w.Finish(true);
        const TLogThread::Result r = w.WaitResult();
        EXPECT_TRUE(r.textSaved()) << r.textError;
        EXPECT_TRUE(SameBytes(disk.content("/logs/b.tmp"), want));
    }
}

TEST_F(LogThread, FinishWhileTheDiskIsFullCountsTheLinesNotWrittenAndKeepsWhatWas)
{
    hand(0, 600);
    const std::string before = files.content("/logs/a.tmp");
    files.failWrites = true;
    files.partialBytes = 37;
    // This batch is refused, but hand() still returns, because the writer flushes after a failed
    // write too.
    hand(600, 520);
    LogBuffer last = Batch(1120, 7);
    // The last 7 lines are handed over with no wait before Finish. Together with the refused batch
    // they make 520 + 7 = 527 unwritten lines.
    writer.SwapLogBuffers(last);
    writer.Finish(true);
    const TLogThread::Result r = writer.WaitResult();
    EXPECT_FALSE(r.textSaved());
    EXPECT_EQ(r.unwrittenLines, 527u);
    EXPECT_EQ(r.textError, "No space left on device");
    const std::string kept = files.content("/logs/a.tmp");
    EXPECT_EQ(kept.substr(0, before.size()), before) << "what was written stays";
    EXPECT_TRUE(SameBytes(kept, before + Batch(600, 520).text.substr(0, 37))) << "and nothing but what the disk took";
}

TEST_F(LogThread, FinishWithoutSavingDropsTheLinesNotYetWrittenButStillSavesTheCapture)
{
    std::string error;
    writer.OpenCapture(files.create("/logs/a.bin", error));
    std::string capture = "\xA0\xA2 raw bytes $GPGGA";
    const std::string captured = capture;
    writer.HandCapture(capture);
    hand(0, 501);
    files.failWrites = true;
    hand(501, 600);   // refused, kept for later
    LogBuffer last = Batch(1101, 3);
    writer.SwapLogBuffers(last);
    // false: the lines still held in memory are dropped and not written, but the capture handed
    // over earlier is still written.
    writer.Finish(false);
    writer.WaitResult();
    files.failWrites = false;
    EXPECT_TRUE(SameBytes(files.content("/logs/a.tmp"), Batch(0, 501).text)) << "the .tmp file stays as it was";
    EXPECT_TRUE(SameBytes(files.content("/logs/a.bin"), captured));
}

TEST(LogThreadLimit, OnlyAMediumThatRefusesDataMakesTheWriterLetLinesGoAndThoseAreCounted)
{
    const std::size_t limit = Batch(0, 1200).text.size();   // two batches
    const struct Case {
        const char* name;
        bool refuse;              // the disk is full, not merely slow
        std::size_t unwritten;    // lines reported at the finish
    } cases[] = {
        {"a slow medium: a backlog far beyond the limit is written whole", false, 0},
        // Kept: the first two batches (the limit); let go: the next four and
        // the three lines handed while the writer still counts the disk as full.
        {"a full disk: what exceeds the limit is let go and counted", true, 600 * 4 + 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLogFiles disk;
        TLogThread w(limit);
        std::string error;
        w.OpenText(disk.create("/logs/c.tmp", error));
        std::string want;
        disk.holdWrites();
        disk.failWrites = c.refuse;
        LogBuffer first = Batch(0, 600);
        want += first.text;
        w.SwapLogBuffers(first);
        ASSERT_TRUE(WaitFor([&] { return disk.writeWaiting(); }));
        // These five batches queue while the first write is held, giving a backlog of 3000 lines
        // beyond the first 600.
        for (int k = 1; k <= 5; ++k) {   // queued while the first write hangs
            LogBuffer b = Batch(600 * k, 600);
            want += b.text;
            w.SwapLogBuffers(b);
        }
        disk.releaseWrites();
        ASSERT_TRUE(WaitFor([&] { return disk.writeCalls >= 2; }));
        // The refusal is lifted only after the second write attempt, so in the full-disk case the
        // backlog meets a disk that still refuses it.
        disk.failWrites = false;   // the disk takes data again
        LogBuffer last = Batch(3600, 3);
        want += last.text;
        w.SwapLogBuffers(last);
        w.Finish(true);
        const TLogThread::Result r = w.WaitResult();
        EXPECT_EQ(r.unwrittenLines, c.unwritten);
        // With a full disk, only the two batches within the limit reach the file, written once the
        // disk takes data again. A slow disk gets everything.
        EXPECT_TRUE(SameBytes(disk.content("/logs/c.tmp"), c.refuse ? Batch(0, 1200).text : want));
    }
}

} // namespace
