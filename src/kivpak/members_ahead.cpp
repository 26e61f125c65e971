#include "kivpak/members_ahead.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "archive/installer_buffers.h"
#include "archive/member_unpacking.h"
#include "platform/file_services.h"

namespace {

// Members larger than this, packed or unpacked, are not held in memory: they are unpacked
// in their turn through the usual buffers.
constexpr uint32_t HeldBytes = 64u << 20;

// A member on its way: read by the calling thread, unpacked by a worker, taken in order.
struct Job {
    MemberAhead member;
    bool header_read = false;
    std::vector<uint8_t> packed; // as much of the member's packed data as the archive holds
    bool done = false;
};

struct Workers {
    std::mutex lock;
    std::condition_variable work_waiting, job_done;
    std::deque<Job*> waiting;
    bool closing = false;
    bool keep_bytes = false;
};

// Reads the member's header and packed bytes through DOS, as unpack_member does (the same
// reads in the same order), so that a worker meets what it would.
void read_member(Job& job) {
    MemberAhead& m = job.member;
    if (dos_seek(uint16_t(ArchiveHandle), MemberOffsetTable[m.index], SeekFromStart) == -1 ||
        dos_read(uint16_t(ArchiveHandle), &m.header, MemberHeaderBytes) != MemberHeaderBytes) {
        m.result = UnpackResult::ReadFailed;
        job.done = true;
        return;
    }
    job.header_read = true;
    const uint32_t compressed = compressed_size_of(m.header);
    if (compressed > HeldBytes) {
        m.in_turn = true;
        job.done = true;
        return;
    }
    job.packed.reserve(compressed);
    while (job.packed.size() < compressed) {
        const int32_t got = dos_read(uint16_t(ArchiveHandle), ReadBuffer, ChunkBytes);
        if (got <= 0) break;
        const size_t left = compressed - job.packed.size();
        const size_t take = size_t(got) < left ? size_t(got) : left;
        job.packed.insert(job.packed.end(), ReadBuffer, ReadBuffer + take);
    }
}

// Unpacks one member read ahead, with the worker's own block and load buffer.
void unpack_job(Job& job, uint8_t* state, uint8_t* load, bool keep_bytes) {
    MemberAhead& m = job.member;
    size_t position = 0;
    auto read_chunk = [&](const uint8_t** chunk) {
        const size_t left = job.packed.size() - position;
        const size_t got = left < ChunkBytes ? left : ChunkBytes;
        *chunk = job.packed.data() + position;
        position += got;
        return int32_t(got);
    };
    auto write_load = [&](const uint8_t* bytes, uint16_t count) {
        if (!keep_bytes) return true;
        if (m.bytes.size() + count > HeldBytes) {
            m.in_turn = true;
            return false;
        }
        m.bytes.insert(m.bytes.end(), bytes, bytes + count);
        return true;
    };
    m.result = unpack_data(m.header, state, load, ChunkBytes, read_chunk, write_load, &m.crc);
    job.packed = {};
    if (m.in_turn) m.bytes = {};
}

void work(Workers& w) {
    // The worker's own decoder block and load buffer, taken before any unpacking.
    std::unique_ptr<uint8_t[]> state(new (std::nothrow) uint8_t[decoder_state_size()]);
    std::unique_ptr<uint8_t[]> load(new (std::nothrow) uint8_t[ChunkBytes]);
    for (;;) {
        Job* job;
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.work_waiting.wait(hold, [&] { return w.closing || !w.waiting.empty(); });
            if (w.waiting.empty()) return;
            job = w.waiting.front();
            w.waiting.pop_front();
        }
        if (state && load) {
            try {
                unpack_job(*job, state.get(), load.get(), w.keep_bytes);
            } catch (const std::bad_alloc&) {
                job->member.bytes = {};
                job->member.in_turn = true;
            }
        } else {
            job->member.in_turn = true;
        }
        {
            std::lock_guard<std::mutex> hold(w.lock);
            job->done = true;
        }
        w.job_done.notify_all();
    }
}

} // namespace

unsigned unpacking_threads(unsigned asked, size_t members) {
    unsigned threads = asked ? asked : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    if (threads > members) threads = unsigned(members);
    return threads ? threads : 1;
}

void unpack_ahead(const std::vector<uint16_t>& rows, unsigned threads, bool keep_bytes,
                  const std::function<bool(MemberAhead&)>& take) {
    Workers w;
    w.keep_bytes = keep_bytes;
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        try {
            pool.emplace_back(work, std::ref(w));
        } catch (const std::system_error&) {
            break; // fewer threads, or none: the members are then unpacked in turn
        }
    }
    // Twice as many members in flight as workers, so that none waits for the next read.
    const size_t ahead = pool.empty() ? 1 : 2 * pool.size();
    std::deque<std::unique_ptr<Job>> flight;
    size_t next = 0;
    bool go_on = true;
    while (go_on && (next < rows.size() || !flight.empty())) {
        while (next < rows.size() && flight.size() < ahead) {
            auto job = std::make_unique<Job>();
            job->member.index = rows[next++];
            read_member(*job);
            if (job->done || pool.empty()) {
                job->member.in_turn = job->member.in_turn || (job->header_read && pool.empty());
                job->done = true;
            } else {
                std::lock_guard<std::mutex> hold(w.lock);
                w.waiting.push_back(job.get());
                w.work_waiting.notify_one();
            }
            flight.push_back(std::move(job));
        }
        Job& first = *flight.front();
        {
            std::unique_lock<std::mutex> hold(w.lock);
            w.job_done.wait(hold, [&] { return first.done; });
        }
        go_on = take(first.member);
        flight.pop_front();
    }
    {
        std::lock_guard<std::mutex> hold(w.lock);
        w.closing = true;
        w.waiting.clear();
    }
    w.work_waiting.notify_all();
    // Jobs a worker still holds finish before the workers are joined and the jobs freed.
    for (std::thread& t : pool) t.join();
}

UnpackResult replay_member(MemberAhead& member, int16_t output_handle, MemberHeader* header,
                           uint16_t* crc) {
    *header = member.header;
    *crc = member.crc;
    for (size_t at = 0; at < member.bytes.size(); at += ChunkBytes) {
        const size_t left = member.bytes.size() - at;
        const uint16_t count = uint16_t(left < ChunkBytes ? left : ChunkBytes);
        if (output_handle >= 0 &&
            dos_write(uint16_t(output_handle), member.bytes.data() + at, count) != int32_t(count))
            return UnpackResult::WriteFailed;
    }
    return member.result;
}
