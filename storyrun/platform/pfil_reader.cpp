// The read queue and its reader thread. The thread sleeps on a condition
// variable while the queue is empty; every wait for a request's done flag
// blocks on another one. The thread is joined at shutdown.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "host/fileio.h"
#include "platform/err.h"
#include "platform/pfil.h"

namespace {

// A request moves from the list at head to current and then to done, linked through its own next
// field, so queueing allocates no node. The mutex guards the list and the flags; head and tail are
// null together.
struct ReadQueue {
    std::mutex mutex;
    std::condition_variable work;  // the reader waits here for requests
    std::condition_variable done;  // waiters for a done flag wait here
    ReadRequest *head = nullptr;
    ReadRequest *tail = nullptr;
    ReadRequest *current = nullptr;  // being read now
    std::thread thread;
    bool running = false;
    bool stop = false;
    bool hold = false;    // test gate
    bool parked = false;  // the reader waits at the gate
    int64_t wakeups = 0;
    PfilThreadHook priority_hook = nullptr;

    ~ReadQueue() { shutdown(); }

    // The flag is set under the mutex so the reader cannot miss it between its test and its wait.
    // The join runs with the mutex released, because the reader needs it to get out of its loop.
    // Clearing both flags afterwards lets pfil_queue_read start a new thread.
    void shutdown() {
        {
            std::lock_guard<std::mutex> g(mutex);
            if (!running) return;
            stop = true;
            hold = false;
        }
        work.notify_all();
        thread.join();
        std::lock_guard<std::mutex> g(mutex);
        running = false;
        stop = false;
    }
};

ReadQueue &queue() {
    static ReadQueue q;
    return q;
}

void read_one(ReadRequest *r) {
    PfilFile *f = r->file;
    heap_enter_lock(&f->lock);
    // The read names its own offset and leaves the file's position alone. A short count is a
    // failure too: 1000 bytes got of 4096 asked gives ERR_FILE.
    int64_t got = host_fio_pread(f->fd, r->buffer, static_cast<size_t>(r->length), r->offset);
    heap_leave_lock(&f->lock);
    r->status = got == r->length ? 0 : ERR_FILE;
}

void reader_main() {
    ReadQueue &q = queue();
    if (q.priority_hook) q.priority_hook();
    std::unique_lock<std::mutex> lock(q.mutex);
    while (true) {
        // The test repeats after each wait because a condition variable may wake without a
        // notification.
        while (!q.stop && q.head == nullptr) {
            q.work.wait(lock);
            ++q.wakeups;
        }
        if (q.stop) return;
        ReadRequest *r = q.head;
        q.head = r->next;
        if (!q.head) q.tail = nullptr;
        q.current = r;
        // The test gate holds the request being read.
        while (q.hold && !q.stop) {
            q.parked = true;
            q.done.notify_all();
            q.work.wait(lock);
            ++q.wakeups;
        }
        q.parked = false;
        if (!q.stop) {
            lock.unlock();
            // The queue's lock is never held while a file's lock is taken.
            read_one(r);
            lock.lock();
        } else {
            // A stop while parked at the gate finishes the request unread, so its waiter still
            // wakes.
            r->status = ERR_LOGIC;
        }
        // The status is stored before done, so whoever sees done set also sees the result. From
        // here on the owner may free or reuse r, so it is not touched again.
        r->done.store(1);
        q.current = nullptr;
        q.done.notify_all();
    }
}

}  // namespace

void pfil_queue_read(ReadRequest *r, PfilFile *f, int32_t offset, void *buffer, int32_t length) {
    ReadQueue &q = queue();
    r->file = f;
    r->offset = offset;
    r->buffer = buffer;
    r->length = length;
    r->status = 0;
    r->done.store(0);
    r->next = nullptr;
    std::lock_guard<std::mutex> g(q.mutex);
    if (!q.running) {
        try {
            // The new thread blocks on the mutex held here, so it first looks at the list when r
            // is already linked.
            q.thread = std::thread(reader_main);
        } catch (...) {
            err_fatal(0, 0, "Pfil", __LINE__);
        }
        q.running = true;
    }
    if (q.tail)
        q.tail->next = r;
    else
        q.head = r;
    q.tail = r;
    q.work.notify_one();
}

// The request being read cannot be called back: it is handed out in in_flight, and its buffer must
// live until its done flag is set. Those still queued end with ERR_LOGIC.
void pfil_cancel_reads(ReadRequest **in_flight) {
    ReadQueue &q = queue();
    *in_flight = nullptr;
    std::lock_guard<std::mutex> g(q.mutex);
    if (!q.running) return;
    *in_flight = q.current;
    for (ReadRequest *r = q.head; r;) {
        // The link is taken before done is set, since the owner may release r right after.
        ReadRequest *next = r->next;
        r->status = ERR_LOGIC;
        r->done.store(1);
        r = next;
    }
    q.head = q.tail = nullptr;
    q.done.notify_all();
}

void pfil_wait_request(ReadRequest *r) {
    ReadQueue &q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    // The flag is stored under this same mutex, so no wakeup is lost, and a finished request
    // returns at once.
    q.done.wait(lock, [&] { return r->done.load() != 0; });
}

void pfil_stop_reader(void) { queue().shutdown(); }

void pfil_set_reader_priority_hook(PfilThreadHook hook) { queue().priority_hook = hook; }

void pfil_test_hold_reader(bool hold) {
    ReadQueue &q = queue();
    {
        std::lock_guard<std::mutex> g(q.mutex);
        q.hold = hold;
    }
    q.work.notify_all();
}

int64_t pfil_test_reader_wakeups(void) {
    ReadQueue &q = queue();
    std::lock_guard<std::mutex> g(q.mutex);
    return q.wakeups;
}

bool pfil_test_wait_reader_held(int timeout_ms) {
    ReadQueue &q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    // False means the time ran out or no reader thread is running.
    return q.done.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return q.parked || !q.running; }) &&
           q.parked;
}

bool pfil_has_reader_thread(void) {
    ReadQueue &q = queue();
    std::lock_guard<std::mutex> g(q.mutex);
    return q.running;
}
