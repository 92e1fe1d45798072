#include "main/updater/updater.h"

#include "base/unique_fd.h"
#include "main/support/child_process.h"
#include "main/updater/base64.h"
#include "main/updater/download_directory.h"
#include "main/updater/installer_name.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qovra::shell {
namespace {

constexpr mode_t download_file_mode = 0666;
constexpr mode_t appimage_mode = 0755;

// Files in the download directory are opened through it and never through a link, so the file
// checked is the file written and started. O_NONBLOCK keeps a planted FIFO from hanging the main
// thread; it changes nothing for a regular file.
constexpr int download_open_flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<base::UniqueFd, std::string>
open_in_download_directory(const std::filesystem::path& file, int flags) {
    auto directory = open_download_directory(file.parent_path());
    if (!directory) {
        return std::unexpected(std::move(directory.error()));
    }
    base::UniqueFd opened(
        ::openat(directory->get(), file.filename().c_str(), flags | download_open_flags));
    if (!opened) {
        return std::unexpected(os_error_text(errno));
    }
    return opened;
}

std::vector<std::string> installer_command(const std::filesystem::path& path, InstallerKind kind) {
    switch (kind) {
    case InstallerKind::windows_style:
        return {path.native(), "/S", "/UPDATE", "/R"};
    case InstallerKind::appimage:
        return {path.native()};
    case InstallerKind::desktop_opened:
        break;
    }
    return {"xdg-open", path.native()};
}

} // namespace

std::expected<std::string, std::string> qovra_update_begin(UpdateSlot& slot,
                                                           std::string_view filename,
                                                           std::optional<std::uint64_t> total) {
    // 1. Unknown size when not announced.
    const std::uint64_t announced = total.value_or(0);
    // 2-4. A name that can only name a file of a known kind inside the download directory.
    auto name = sanitize_installer_name(filename);
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    // 5. The directory, this user's own.
    const std::filesystem::path temp_directory = system_temp_directory();
    auto directory = prepare_download_directory(temp_directory);
    if (!directory) {
        return std::unexpected(std::move(directory.error()));
    }
    // 6. An empty download file, closed again at once.
    base::UniqueFd file(::openat(directory->get(), name->c_str(),
                                 O_WRONLY | O_CREAT | O_TRUNC | download_open_flags,
                                 download_file_mode));
    if (!file) {
        return std::unexpected(os_error_text(errno));
    }
    file.close();
    // 7-8. A new download replaces any earlier one; its file stays where it is.
    const std::filesystem::path path = temp_directory / download_directory_name / *name;
    slot.with_lock([&](UpdateSlotFields& fields) {
        fields.path = path;
        fields.total = announced;
        fields.received = 0;
    });
    return path_display_text(path);
}

// What the decode buffer may keep between chunks: well above the chunks pages send.
constexpr std::size_t kept_decode_buffer = std::size_t{8} << 20;

std::expected<std::uint64_t, std::string>
qovra_update_chunk(UpdateSlot& slot, std::string_view data, const EventSender& send) {
    // 1. Decode before touching the slot, so a bad chunk changes nothing. Chunks arrive one at a
    // time on the GUI thread; the buffer stays between them so its pages are paid for once.
    static thread_local std::string decoded;
    if (!decode_base64_into(data, decoded)) {
        return std::unexpected(std::string(bad_base64));
    }
    // 2-5. The lock covers the append and the count, so concurrent chunks never interleave and
    // received always matches the file.
    auto counted =
        slot.with_lock([&](UpdateSlotFields& fields) -> std::expected<UpdateProgress, std::string> {
            if (!fields.path) {
                return std::unexpected(std::string(no_download_in_progress));
            }
            // Appending only: a file removed since begin is not made again.
            auto file = open_in_download_directory(*fields.path, O_WRONLY | O_APPEND);
            if (!file) {
                return std::unexpected(std::move(file.error()));
            }
            if (auto written = write_all(file->get(), decoded); !written) {
                return std::unexpected(std::move(written.error()));
            }
            file->close();
            fields.received += decoded.size();
            return make_update_progress(fields.received, fields.total);
        });
    // An unusually large chunk does not keep its buffer for the rest of the run.
    if (decoded.capacity() > kept_decode_buffer) {
        decoded = std::string();
    }
    if (!counted) {
        return std::unexpected(std::move(counted.error()));
    }
    // 6-7. Progress is for the pages' display; a failure to send it does not fail the chunk.
    (void)emit_update_progress(send, *counted);
    // 8.
    return counted->received;
}

void end_process_now(int exit_code) {
    std::fflush(nullptr);
    ::_exit(exit_code);
}

void quit_after_installer_launch(const QuitAfterLaunch& quit) {
    quit.sleep(quit_delay);
    if (quit.request_exit && quit.request_exit(0)) {
        return;
    }
    // The event loop has ended without us; nobody else will end the process.
    if (quit.shut_down) {
        quit.shut_down();
    }
    quit.exit_process(0);
}

std::expected<std::string, std::string> qovra_update_install(UpdateSlot& slot,
                                                             QuitAfterLaunch quit) {
    // 1. Copy the state and let go of the lock before any file work.
    const UpdateSlotFields fields = slot.snapshot();
    if (!fields.path) {
        return std::unexpected(std::string(no_download_in_progress));
    }
    const std::filesystem::path& path = *fields.path;
    // 2. The file on disk must hold exactly what was received. The checks and the mode change
    // go through one open file, so they are about the file that will run.
    auto file = open_in_download_directory(path, O_RDONLY);
    if (!file && file.error() == untrusted_download_directory) {
        return std::unexpected(std::move(file.error()));
    }
    struct stat info {};
    if (!file || ::fstat(file->get(), &info) != 0 || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) != fields.received) {
        return std::unexpected(std::string(incomplete_download));
    }
    // 3. The size the page announced, when it announced one.
    if (fields.total != 0 && fields.total != fields.received) {
        return std::unexpected(std::string(size_mismatch));
    }
    // 4-5. Start the installer as its kind needs.
    const InstallerKind kind = installer_kind(path.native());
    if (kind == InstallerKind::appimage) {
        // A failure shows up as the start failure below.
        (void)::fchmod(file->get(), appimage_mode);
    }
    file->close();
    const auto argv = installer_command(path, kind);
    auto child = ChildProcess::start(
        argv, ChildStreams{.out = ChildStream::null_device, .err = ChildStream::null_device});
    // 6. The child runs on by itself; dropping the handle only arranges for it to be reaped.
    if (!child) {
        return std::unexpected(std::string(failed_to_start_installer) + child.error());
    }
    // 7. Quit shortly, so that the installer can replace this program.
    try {
        std::thread([quit = std::move(quit)] { quit_after_installer_launch(quit); }).detach();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
        std::abort();
    }
    // 8. At once; the slot keeps its values, so a second install starts the installer again.
    return path_display_text(path);
}

} // namespace qovra::shell
