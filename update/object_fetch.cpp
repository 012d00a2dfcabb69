#include "update/object_fetch.hpp"

#include <algorithm>
#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "library/file_ops.hpp"
#include "library/store.hpp"
#include "update/body_writer.hpp"
#include "update/download.hpp"
#include "update/flight_window.hpp"
#include "update/http_batch.hpp"
#include "update/retry.hpp"

namespace tessovar::update {

namespace fs = std::filesystem;
using library::FileRef;
using namespace std::chrono_literals;

namespace {

// A proven file on its way into the store. Flushing it to the disk is the slow part of a small
// file, so each one waits for the disk on a thread of its own: waits that overlap are served
// together by the file system instead of one after another. The thread writes `error`, then
// raises `done`.
struct Storing {
    std::size_t index = 0;
    std::unique_ptr<BodyWriter> writer;
    std::optional<UpdateError> error;
    std::atomic<bool> done{false};
    std::thread thread;
};

// A file being fetched: its writer, the repeats of its requests, and while it waits for the
// next one, when that is due (it goes out then, or once the window has room).
struct Fetching {
    std::unique_ptr<BodyWriter> writer;
    Retries retries;
    std::optional<RetryClock::time_point> due;
};

// A server's way of saying that it was asked too much at once.
bool too_many(const std::expected<void, HttpFailure>& result) {
    return !result && result.error().kind == HttpFailure::Kind::Status &&
           (result.error().status == 429 || result.error().status == 503);
}

class ObjectFetch {
public:
    ObjectFetch(const Updater& updater, const HttpClient& client, const fs::path& root,
                const std::vector<FileRef>& files, Progress& progress)
        : updater_(updater),
          policy_(client.options().retry),
          root_(root),
          files_(files),
          progress_(progress),
          batch_(client),
          window_(kFilesDownloading) {}

    ~ObjectFetch() {
        for (auto& [index, fetching] : fetching_) {
            batch_.stop(index);
            fetching.writer->discard();
        }
        for (auto& storing : storing_) {
            if (storing->thread.joinable()) {
                storing->thread.join();
            }
        }
    }

    std::expected<void, UpdateError> run() {
        pick_up_parts();
        for (;;) {
            while (!failure_ && next_ < files_.size() && fetching_.size() < kFilesDownloading &&
                   storing_.size() < kFilesStoring) {
                start(next_++);
            }
            // Earlier files first: one asked again goes before one not yet asked for.
            send_due();
            reap_stored();
            if (fetching_.empty() && storing_.empty() && (failure_ || next_ == files_.size())) {
                break;
            }
            // The wait ends early when a transfer ends or a file is stored, and in time for the
            // next repeat that is due.
            for (HttpBatch::Ended& ended : batch_.step(wait_for_next())) {
                on_ended(ended.id, ended.result);
            }
        }
        if (failure_) {
            return std::unexpected(std::move(failure_->second));
        }
        return {};
    }

private:
    std::unique_ptr<BodyWriter> writer_for(std::size_t index) {
        const FileRef& entry = files_[index];
        return std::make_unique<BodyWriter>(updater_.file_address(entry.sha256), entry,
                                            staged_object(root_, entry.sha256), root_, progress_);
    }

    // Hashing what earlier runs left takes a while for a large part: done before the first
    // request, it never holds up transfers that would then run into their read limit.
    void pick_up_parts() {
        for (std::size_t index = 0; index < files_.size(); ++index) {
            std::error_code none;
            if (fs::exists(staged_object(root_, files_[index].sha256), none)) {
                auto writer = writer_for(index);
                writer->pick_up();
                picked_.emplace(index, std::move(writer));
            }
        }
    }

    void start(std::size_t index) {
        std::unique_ptr<BodyWriter> writer;
        if (auto found = picked_.find(index); found != picked_.end()) {
            writer = std::move(found->second);
            picked_.erase(found);
        } else {
            writer = writer_for(index);
        }
        Fetching& fetching =
            fetching_.emplace(index, Fetching{std::move(writer), Retries(policy_), std::nullopt})
                .first->second;
        if (fetching.writer->complete()) {
            on_ended(index, {});
            return;
        }
        fetching.due = RetryClock::now();
    }

    void send(std::size_t index, Fetching& fetching) {
        fetching.due.reset();
        BodyWriter* sink = fetching.writer.get();
        const Resume* resume = sink->resume();
        batch_.start(
            index, sink->address(), [sink](std::string_view piece) { return sink->take(piece); },
            resume, sink->head());
    }

    void send_due() {
        auto now = RetryClock::now();
        for (auto& [index, fetching] : fetching_) {
            if (batch_.running() >= window_.size()) {
                return;
            }
            if (fetching.due && *fetching.due <= now) {
                send(index, fetching);
            }
        }
    }

    std::chrono::milliseconds wait_for_next() const {
        std::chrono::milliseconds wait = 1s;
        // A full window opens when a transfer ends, which ends the wait anyway.
        if (batch_.running() >= window_.size()) {
            return wait;
        }
        auto now = RetryClock::now();
        for (const auto& [index, fetching] : fetching_) {
            if (fetching.due) {
                auto left = std::chrono::ceil<std::chrono::milliseconds>(*fetching.due - now);
                wait = std::clamp(left, 0ms, wait);
            }
        }
        return wait;
    }

    void on_ended(std::size_t index, const std::expected<void, HttpFailure>& result) {
        auto found = fetching_.find(index);
        if (found == fetching_.end()) {
            return;
        }
        Fetching& fetching = found->second;
        // Turned away while the server still served others of this download: too many were
        // asked at once, which is this download's doing and no fault of the file.
        bool crowded = false;
        if (too_many(result)) {
            crowded = batch_.running() > 0;
            window_.turned_away(batch_.running());
        }
        AfterRequest next =
            after_request(*fetching.writer, fetching.retries, progress_, result, crowded);
        if (next.wait) {
            fetching.due = RetryClock::now() + *next.wait;
            return;
        }
        std::unique_ptr<BodyWriter> writer = std::move(fetching.writer);
        fetching_.erase(found);
        if (next.failure) {
            fail(index, std::move(*next.failure));
            return;
        }
        window_.arrived();
        store(index, std::move(writer));
    }

    void store(std::size_t index, std::unique_ptr<BodyWriter> writer) {
        auto storing = std::make_unique<Storing>();
        storing->index = index;
        storing->writer = std::move(writer);
        Storing* slot = storing.get();
        try {
            storing->thread = std::thread([this, slot] {
                slot->error = flush_and_store(std::move(slot->writer));
                slot->done.store(true);
                batch_.wake();
            });
        } catch (const std::system_error&) {
            // No thread to be had: this one waits for the disk instead.
            slot->error = flush_and_store(std::move(slot->writer));
            slot->done.store(true);
        }
        storing_.push_back(std::move(storing));
    }

    std::optional<UpdateError> flush_and_store(std::unique_ptr<BodyWriter> writer) const {
        const fs::path temporary = writer->temporary();
        const std::string sha256 = writer->entry().sha256;
        if (auto finished = writer->finish(); !finished) {
            writer->discard();
            return std::move(finished.error());
        }
        writer.reset();
        if (auto stored = library::store_object(root_, sha256, temporary); !stored) {
            (void)library::remove_file_if_exists(temporary);
            return UpdateError::library_failure(stored.error());
        }
        return std::nullopt;
    }

    void reap_stored() {
        for (auto it = storing_.begin(); it != storing_.end();) {
            Storing& storing = **it;
            if (!storing.done.load()) {
                ++it;
                continue;
            }
            if (storing.thread.joinable()) {
                storing.thread.join();
            }
            if (storing.error) {
                fail(storing.index, std::move(*storing.error));
            }
            it = storing_.erase(it);
        }
    }

    // Keeps the failure of the earliest file, and stops every later file still downloading:
    // whatever they bring, that failure is the one to report. Earlier files run on, since one
    // of them may fail too; what they bring whole is stored. A full disk also takes back the
    // parts earlier runs left of files not started yet.
    void fail(std::size_t index, UpdateError error) {
        if (failure_ && failure_->first < index) {
            return;
        }
        // A full disk wants its room back; otherwise a large part of a later file stays for the
        // next run, which goes on from it.
        bool keep = error.kind != UpdateError::Kind::DiskFull;
        failure_.emplace(index, std::move(error));
        for (auto it = fetching_.upper_bound(index); it != fetching_.end();) {
            batch_.stop(it->first);
            BodyWriter& writer = *it->second.writer;
            if (!(keep && writer.worth_keeping() && writer.set_aside())) {
                writer.discard();
            }
            it = fetching_.erase(it);
        }
        if (!keep) {
            for (auto it = picked_.upper_bound(index); it != picked_.end();) {
                it->second->discard();
                it = picked_.erase(it);
            }
        }
    }

    const Updater& updater_;
    RetryPolicy policy_;
    const fs::path& root_;
    const std::vector<FileRef>& files_;
    Progress& progress_;
    HttpBatch batch_;
    // How many requests may be in flight at once.
    FlightWindow window_;
    std::size_t next_ = 0;
    // The files downloading now or waiting to be asked for again, by their place in `files_`.
    std::map<std::size_t, Fetching> fetching_;
    // Writers that took up a part an earlier run left, until their file starts.
    std::map<std::size_t, std::unique_ptr<BodyWriter>> picked_;
    std::list<std::unique_ptr<Storing>> storing_;
    std::optional<std::pair<std::size_t, UpdateError>> failure_;
};

}  // namespace

std::expected<void, UpdateError> fetch_objects(const Updater& updater, const HttpClient& client,
                                               const fs::path& root,
                                               const std::vector<FileRef>& files,
                                               Progress& progress) {
    ObjectFetch fetch(updater, client, root, files, progress);
    return fetch.run();
}

}  // namespace tessovar::update
