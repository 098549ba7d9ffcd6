/*
 * Tests three base helpers. A Notifier calls its subscribers in the order they subscribed, and
 * subscribers may unsubscribe themselves or others during a notification. A CListIterator steps
 * both ways over a RefList, with a before-first position at index -1 and a null past the end.
 * XMemFile::Compact shrinks the buffer to the data length and keeps the path and contents.
 */
#include "base/CListIterator.h"
#include "base/Notifier.h"
#include "base/Subscriber.h"
#include "base/XMemFile.h"

#include "platform/archive/Archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {

namespace {

// A minimal reference-counted element for the RefList iterated below; the lambda in the iterator
// test reads `value`.
class Item : public RefObject {
public:
    explicit Item(int v) : value(v) {}
    int value;
};

// A subscriber that records each notification by appending its name to a shared log. Inside Update
// it can unsubscribe itself or another subscriber, so the test can change the list while Notify is
// walking it.
struct Recorder : Subscriber {
    Recorder(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void Update(Notifier* n) override {
        log.push_back(name);
        if (leaveOnUpdate)
            n->Unsubscribe(this);
        if (removeOther)
            n->Unsubscribe(removeOther);
    }
    // A reference to the test's vector, which must outlive the recorder; every recorder in a test
    // appends to the same log, so the log shows the order of calls.
    std::vector<std::string>& log;
    std::string name;
    bool leaveOnUpdate = false;
    Subscriber* removeOther = nullptr;
};

} // namespace

TEST(Notifier, SubscribersHearInOrderAndMayLeaveDuringUpdate) {
    std::vector<std::string> log;
    Recorder a(log, "a"), b(log, "b"), c(log, "c");
    Notifier n;
    n.Subscribe(&a);
    n.Subscribe(&b);
    n.Subscribe(&c);
    b.leaveOnUpdate = true;
    n.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c"}));
    log.clear();
    n.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));

    // Removing an earlier subscriber during an update skips no one.
    log.clear();
    Recorder d(log, "d");
    n.Subscribe(&d);
    // When c is notified it removes a, which was already called in this pass; d, after c, must
    // still be reached.
    c.removeOther = &a;
    n.Notify();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c", "d"}));
    // Two remain: b left in the first round and a was removed by c, so c and d are left.
    EXPECT_EQ(n.SubscriberCount(), 2u);
}

TEST(CListIterator, WalksBothWaysAndAlternatesConsistently) {
    RefList<Item> list;
    for (int i = 1; i <= 4; ++i)
        list.push_back(new Item(i));
    CListIterator<RefList<Item>, Item> it(list);
    auto v = [](Item* p) { return p ? p->value : 0; };

    EXPECT_EQ(it.Current(), nullptr);
    EXPECT_EQ(it.Index(), -1);
    EXPECT_EQ(v(it.Next()), 1); // from before the first
    EXPECT_EQ(v(it.Next()), 2);
    EXPECT_EQ(v(it.Next()), 3);
    EXPECT_EQ(it.Index(), 2);
    EXPECT_EQ(v(it.Prev()), 2); // turning back steps over 3
    EXPECT_EQ(v(it.Prev()), 1);
    EXPECT_EQ(v(it.Next()), 2);
    EXPECT_EQ(v(it.Current()), 2);
    EXPECT_EQ(v(it.Last()), 4);
    EXPECT_EQ(it.Index(), 3);
    EXPECT_EQ(v(it.Next()), 0); // past the end
    EXPECT_EQ(v(it.Next()), 0);
    EXPECT_EQ(v(it.First()), 1);
    // Prev from the first element goes back to the before-first position instead of staying at the
    // first; the next Next then gives the first element again.
    EXPECT_EQ(v(it.Prev()), 0); // before the first
    EXPECT_EQ(it.Index(), -1);
    EXPECT_EQ(v(it.Next()), 1);

    RefList<Item> empty;
    // On an empty list every move returns null and none of them fails.
    CListIterator<RefList<Item>, Item> e(empty);
    EXPECT_EQ(e.First(), nullptr);
    EXPECT_EQ(e.Last(), nullptr);
    EXPECT_EQ(e.Next(), nullptr);
    EXPECT_EQ(e.Prev(), nullptr);
}

TEST(XMemFile, CompactTrimsTheBufferToTheLength) {
    XMemFile f;
    f.SetFilePath("/movies/a.orv");
    {
        Archive ar(f, Archive::store);
        ar.WriteText("hello");
        ar.WriteDword(7);
    }
    // The expected length of 10 is one length byte plus the 5 characters of "hello", then 4 bytes
    // for the dword (1 + 5 + 4).
    EXPECT_EQ(f.GetLength(), 10u);
    // The buffer has grown past the data, so Compact has something to trim.
    EXPECT_GT(f.BufferSize(), 10u);
    f.Compact();
    EXPECT_EQ(f.BufferSize(), 10u);
    EXPECT_EQ(f.GetFilePath(), "/movies/a.orv");
    // After Compact the same bytes read back, so trimming lost no data.
    f.SeekToBegin();
    Archive ar(f, Archive::load);
    EXPECT_EQ(ar.ReadText(), "hello");
    EXPECT_EQ(ar.ReadDword(), 7u);

    XMemFile empty;
    empty.Compact();
    EXPECT_EQ(empty.BufferSize(), 0u);
}

} // namespace orvik
