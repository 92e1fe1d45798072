// `plugin:image|…`: images as the calling page's resources.
#include "framework/command_sets/image.h"
#include "framework/command_sets/image_files.h"
#include "framework/command_sets/set_factories.h"
#include "framework/command_sets/set_support.h"

namespace qovra::framework::sets {
namespace {

using json = nlohmann::json;
using Result = std::expected<json, std::string>;

// Bytes as a JSON array of numbers 0..255 under `key`, or the raw body of the call.
std::expected<std::vector<std::uint8_t>, std::string> bytes_argument(const Call& call,
                                                                     std::string_view key) {
    // A raw body wins, and `key` is then not looked at.
    if (const auto* raw = call.args().bytes())
        return *raw;
    return byte_list(call, key);
}

// The common end of the three commands that create images. A failed image passes its error on
// before anything is stored; otherwise what the table's add returns becomes the reply. The owner
// is taken from the call, and image_of derives it the same way, so a later lookup has to come from
// the same owner.
Result keep(const Call& call, const std::shared_ptr<SetsState>& state,
            std::expected<Image, std::string> image) {
    if (!image)
        return std::unexpected(image.error());
    watch_window(state, call.window());
    return state->resources.add(resource_owner(call), std::make_shared<Image>(std::move(*image)));
}

// The pixels have to be a list under `rgba`, because width and height travel as arguments beside
// them. Whether the three agree is checked in Image::from_rgba: 2 x 2 needs 16 numbers.
Result new_image(const Call& call, const std::shared_ptr<SetsState>& state) {
    auto rgba = byte_list(call, "rgba");
    if (!rgba)
        return std::unexpected(rgba.error());
    auto width = call.args().integer<std::uint32_t>("width");
    if (!width)
        return std::unexpected(width.error());
    auto height = call.args().integer<std::uint32_t>("height");
    if (!height)
        return std::unexpected(height.error());
    return keep(call, state, Image::from_rgba(std::move(*rgba), *width, *height));
}

Result from_bytes(const Call& call, const std::shared_ptr<SetsState>& state) {
    auto bytes = bytes_argument(call, "bytes");
    if (!bytes)
        return std::unexpected(bytes.error());
    return keep(call, state, Image::decode(*bytes));
}

// Being in an allowed directory is not enough: the content must also pass the signature check in
// Image::decode, so a settings file there yields an error and not its text.
Result from_path(const Call& call, const std::shared_ptr<SetsState>& state) {
    auto path = call.args().string("path");
    if (!path)
        return std::unexpected(path.error());
    auto file =
        file_inside(*path, application_image_roots(call.app().context().identity.identifier));
    if (!file)
        return std::unexpected(file.error());
    // Reads the resolved path from file_inside, not `path`, so that the file opened is the one
    // that was checked.
    auto bytes = read_whole_file(*file);
    if (!bytes)
        return std::unexpected(bytes.error());
    return keep(call, state, Image::decode(*bytes));
}

std::expected<std::shared_ptr<Image>, std::string> image_of(const Call& call,
                                                            const SetsState& state) {
    auto rid = call.args().integer<ResourceId>("rid");
    if (!rid)
        return std::unexpected(rid.error());
    // Looked up by owner, id and type together, and the shared pointer keeps the image alive while
    // the reply is built.
    return state.resources.get<Image>(resource_owner(call), *rid);
}

} // namespace

CommandSet image_command_set(std::shared_ptr<SetsState> state) {
    // The handler holds its own copy of the shared pointer, so the state lives at least as long as
    // the command set.
    return CommandSet{
        "image", [state](std::string_view command, Call&& call) {
            Result result;
            if (command == "new") {
                result = new_image(call, state);
            } else if (command == "from_bytes") {
                result = from_bytes(call, state);
            } else if (command == "from_path") {
                result = from_path(call, state);
            } else if (command == "rgba" || command == "size") {
                // One lookup serves both commands. For a single opaque red pixel `rgba` gives
                // [255,0,0,255] and `size` gives a width and a height of 1.
                auto image = image_of(call, *state);
                if (!image)
                    result = std::unexpected(image.error());
                else if (command == "rgba")
                    result = json((*image)->rgba());
                else
                    result = json{{"width", (*image)->width()}, {"height", (*image)->height()}};
            } else {
                // An unknown command leaves the call unanswered and reports false. The other
                // branches reach the single answer below, errors included, so a new command only
                // has to fill `result`.
                return false;
            }
            answer(call, std::move(result));
            return true;
        }};
}

} // namespace qovra::framework::sets
