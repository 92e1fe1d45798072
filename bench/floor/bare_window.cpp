// The baseline a user would pick instead of the program: a GTK window showing a page in a
// WebKitGTK view, nothing else. With --answer or --download-dir it also carries the one script
// message handler with reply ("floor") that such a user would write for the page's calls:
//   --answer TEXT      every message not taken by --download-dir is answered with TEXT
//   --download-dir D   {command: 'qovra_update_begin', args: {filename}} empties D/filename and
//                      answers its path; {command: 'qovra_update_chunk', args: {data}} decodes
//                      data with g_base64_decode, appends it to that file (open, write, close)
//                      and answers the bytes appended since the begin
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <filesystem>
#include <gtk/gtk.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <webkit2/webkit2.h>

namespace {

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};
struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Text = std::unique_ptr<gchar, GFree>;
using Bytes = std::unique_ptr<guchar, GFree>;
using Value = std::unique_ptr<JSCValue, Unref>;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Covers the early error returns, where a failing close goes unnoticed; a path that ends well
    // calls close() itself so that the error reaches the page.
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // The error of close() counts: a write the kernel gave up on may show only there.
    std::expected<void, std::string> close() {
        const int fd = fd_;
        // Cleared before the call so that the destructor never closes the number again, even when
        // close() fails; by then it could belong to another open file.
        fd_ = -1;
        if (::close(fd) != 0)
            return std::unexpected(std::strerror(errno));
        return {};
    }

private:
    int fd_;
};

// One instance lives in main's frame and is handed to each message. An unset answer or
// download_dir switches that kind of reply off; download stays empty until a begin succeeds.
struct Floor {
    std::optional<std::string> answer;
    std::optional<std::filesystem::path> download_dir;
    std::filesystem::path download;
    std::uint64_t received = 0;
};

// The property's text, or nothing when it is missing or not a string.
Text string_property(JSCValue* object, const char* name) {
    if (!jsc_value_is_object(object))
        return nullptr;
    Value property(jsc_value_object_get_property(object, name));
    if (!property || !jsc_value_is_string(property.get()))
        return nullptr;
    return Text(jsc_value_to_string(property.get()));
}

Text args_string(JSCValue* message, const char* name) {
    if (!jsc_value_is_object(message))
        return nullptr;
    // A message without args yields an undefined value here, which string_property turns down
    // because it is not an object.
    Value args(jsc_value_object_get_property(message, "args"));
    return args ? string_property(args.get(), name) : nullptr;
}

// The file is created or emptied and closed before download and received change, so a begin that
// fails leaves both as they were.
std::expected<Value, std::string> begin(Floor& floor, JSCValue* message) {
    const Text filename = args_string(message, "filename");
    const std::string_view name = filename ? filename.get() : "";
    // A slash could lead out of download_dir. A filename that is missing or not a string has
    // become empty by now and is refused as well.
    if (name.empty() || name.find('/') != std::string_view::npos)
        return std::unexpected("bad installer name");
    std::error_code error;
    std::filesystem::create_directories(*floor.download_dir, error);
    if (error)
        return std::unexpected(error.message());
    const std::filesystem::path path = *floor.download_dir / name;
    Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return std::unexpected(std::strerror(errno));
    if (auto closed = file.close(); !closed)
        return std::unexpected(closed.error());
    floor.download = path;
    floor.received = 0;
    return Value(jsc_value_new_string(jsc_value_get_context(message), path.c_str()));
}

// Needs the path left by begin. The file is opened without O_CREAT, so one deleted between chunks
// gives an error rather than a new file holding only the tail. The count grows only after write
// and close succeeded: chunks of 3 and then 2 decoded bytes are answered with 3 and 5.
std::expected<Value, std::string> chunk(Floor& floor, JSCValue* message) {
    if (floor.download.empty())
        return std::unexpected("no download in progress");
    const Text data = args_string(message, "data");
    if (!data)
        return std::unexpected("data is not a string");
    gsize length = 0;
    Bytes bytes(g_base64_decode(data.get(), &length));
    Fd file(::open(floor.download.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (file.get() < 0)
        return std::unexpected(std::strerror(errno));
    // write() may take fewer bytes than asked: with length 10 and a first write of 6, the next one
    // asks for the 4 left. After EINTR nothing was written, so the same range is tried again.
    for (gsize done = 0; done < length;) {
        const ssize_t wrote = ::write(file.get(), bytes.get() + done, length - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0)
            return std::unexpected(std::strerror(errno));
        done += static_cast<gsize>(wrote);
    }
    if (auto closed = file.close(); !closed)
        return std::unexpected(closed.error());
    floor.received += length;
    return Value(
        jsc_value_new_number(jsc_value_get_context(message), static_cast<double>(floor.received)));
}

// begin dereferences download_dir unchecked and relies on the test here. g_strcmp0 accepts the
// null of a message without a command, which then gets the fixed answer, or an error when there is
// none.
std::expected<Value, std::string> reply_to(Floor& floor, JSCValue* message) {
    if (floor.download_dir) {
        const Text command = string_property(message, "command");
        if (g_strcmp0(command.get(), "qovra_update_begin") == 0)
            return begin(floor, message);
        if (g_strcmp0(command.get(), "qovra_update_chunk") == 0)
            return chunk(floor, message);
    }
    if (!floor.answer)
        return std::unexpected("unknown command");
    return Value(jsc_value_new_string(jsc_value_get_context(message), floor.answer->c_str()));
}

// Replies before it returns; an error message rejects the promise the page got from postMessage.
// TRUE tells WebKit that the message was handled.
gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    auto value = reply_to(*static_cast<Floor*>(data), message);
    if (value)
        webkit_script_message_reply_return_value(reply, value->get());
    else
        webkit_script_message_reply_return_error_message(reply, value.error().c_str());
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    Floor floor;
    const char* address = nullptr;
    // An option takes the next argument whatever it looks like. As the last argument it has no
    // value and ends in 64, as do an unknown option and a second address.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--answer" && i + 1 < argc)
            floor.answer = argv[++i];
        else if (arg == "--download-dir" && i + 1 < argc)
            floor.download_dir = argv[++i];
        else if (address == nullptr && !arg.starts_with("--"))
            address = argv[i];
        else
            return 64;
    }
    if (address == nullptr)
        return 64;

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    GtkWidget* view = nullptr;
    if (floor.answer || floor.download_dir) {
        std::unique_ptr<WebKitUserContentManager, Unref> content(webkit_user_content_manager_new());
        // Connected before the name is registered, so that no message arrives unheard; the
        // signal's detail must equal that name. The view holds its own reference once content
        // drops its one.
        g_signal_connect(content.get(), "script-message-with-reply-received::floor",
                         G_CALLBACK(on_message), &floor);
        webkit_user_content_manager_register_script_message_handler_with_reply(content.get(),
                                                                               "floor", nullptr);
        view = webkit_web_view_new_with_user_content_manager(content.get());
    } else {
        view = webkit_web_view_new();
    }
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
    gtk_widget_show_all(window);
    gtk_window_maximize(GTK_WINDOW(window));
    gtk_main();
    return 0;
}
