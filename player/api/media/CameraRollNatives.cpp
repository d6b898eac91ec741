// The natives of CameraRoll over the user's pictures folder: a saved
// picture is a new PNG file there (named after the time it was taken, with
// a number added when that name is taken), and browsing asks the player's
// file chooser for one image, starting there. A chosen image reaches
// script as the platform's media stream over its pixels (re-encoded when
// the stream is opened, as a picture of the device's album is). CameraUI's
// natives use the same chooser: its camera here is the user's pictures and
// videos folders.
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "player/api/device/PermissionManagerObject.h"
#include "player/api/media/InputMediaStreamObject.h"
#include "player/base/PlatformFileSystem.h"
#include "player/base/ZarvelString.h"
#include "player/base/geom/SRECT.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"
#include "player/media/PlatformMediaStream.h"
#include "player/net/file/FileDialogs.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

constexpr int32_t kSaved = 0;
constexpr int32_t kFileIoError = 2038;
constexpr int32_t kInsufficientSpace = 3004;
// Names tried after the plain one before the save gives up.
constexpr int kMaxNameSuffix = 999;
// The largest picture file a browse reads (an image file of the album, not
// a store of everything).
constexpr int64_t kMaxPictureFileBytes = int64_t(256) << 20;

CorePlayer* rollPlayer(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core())->player(); }

// One of the user's folders as the platform names it, or "" without one.
std::string userFolder(CorePlayer* player, bool (PlatformFileSystem::*folder)(ZarvelString&)) {
    PlatformFileSystem* fs = player ? player->fileSystem() : nullptr;
    ZarvelString path;
    if (!fs || !(fs->*folder)(path) || path.length() == 0)
        return std::string();
    return path.c_str();
}

std::string picturesFolder(CorePlayer* player) { return userFolder(player, &PlatformFileSystem::picturesDirectory); }

// "Picture 2026-12-28 16.05.09", from the local time.
std::string pictureName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "Picture %Y-%m-%d %H.%M.%S", &local);
    return text;
}

// The bytes of the file at path, or nothing when it cannot be read whole.
std::optional<std::vector<uint8_t>> readPictureFile(PlatformFileSystem& fs, const char* path) {
    std::unique_ptr<PlatformFileStream> in = fs.openForReading(path);
    if (!in)
        return std::nullopt;
    int64_t size = in->size();
    if (size <= 0 || size > kMaxPictureFileBytes)
        return std::nullopt;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (in->read(bytes.data(), size) != size)
        return std::nullopt;
    return bytes;
}

// The platform's stream over the picture of an image file (PNG, GIF or
// JPEG), in BitmapData's pixel layout; null when the file is no picture
// the player decodes or the platform makes no stream.
PlatformMediaStream* pictureStreamOfFile(CorePlayer* player, const char* path, int32_t swfVersion) {
    PlatformFileSystem* fs = player->fileSystem();
    std::optional<std::vector<uint8_t>> data = fs ? readPictureFile(*fs, path) : std::nullopt;
    if (!data)
        return nullptr;
    EncodedImage file;
    file.record = data->data();
    file.length = int32_t(data->size());
    file.swfVersion = swfVersion;
    PixelBuffer pixels;
    if (!decodeImageFileNow(pixels, file, DecodeExtent::Whole) || pixels.width() <= 0 || pixels.height() <= 0)
        return nullptr;
    // The decoder's formats become stored pixels as BitmapData's do.
    BitmapDataCore* core = new BitmapDataCore();
    bool transparent = pixels.hasAlpha();
    if (!core->construct(pixels.width(), pixels.height(), transparent, 0) || !core->copyPixelsFrom(pixels)) {
        core->release();
        return nullptr;
    }
    std::vector<uint32_t> words;
    words.reserve(size_t(core->width()) * size_t(core->height()));
    for (int32_t y = 0; y < core->height(); ++y)
        words.insert(words.end(), core->row(y), core->row(y) + core->width());
    int32_t width = core->width(), height = core->height();
    core->release();
    return player->platform().createPictureStream(width, height, std::move(words), transparent);
}

}  // namespace

ScriptValue native_CameraRoll_isRootPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = rollPlayer(env);
    return boolToValue(player && player->isPrimaryPlayer());
}

ScriptValue native_CameraRoll_errorText(MethodEnv* env, int32_t, ScriptValue* argv) {
    std::string text = playerErrorReport(env->core()->valueToInt32(argv[1]), nullptr);
    return stringToValue(env->core()->newStringFromUTF8CString(text.c_str()));
}

ScriptValue native_CameraUI_isRootPlayer(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return native_CameraRoll_isRootPlayer(env, argc, argv);
}

ScriptValue native_CameraRollBrowseOptions_originEdge(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* core = env->core();
    SRECT r = toSRECT(core->valueToNumber(argv[1]), core->valueToNumber(argv[2]), core->valueToNumber(argv[3]),
                      core->valueToNumber(argv[4]));
    switch (core->valueToInt32(argv[5])) {
    case 0: return intToValue(r.xmin);
    case 1: return intToValue(r.xmax);
    case 2: return intToValue(r.ymin);
    default: return intToValue(r.ymax);
    }
}

ScriptValue native_CameraRoll_makePermissionManager(MethodEnv* env, int32_t, ScriptValue*) {
    return PermissionManagerObject::make(static_cast<PlayerTopScope*>(env->toplevel()), kPermissionPhotoLibrary)
        ->toValue();
}

ScriptValue native_CameraRoll_saveImage(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = rollPlayer(env);
    PlatformFileSystem* fs = player ? player->fileSystem() : nullptr;
    std::string folder = picturesFolder(player);
    if (!fs || folder.empty() || !fs->createDirectories(folder.c_str()))
        return intToValue(kFileIoError);
    ByteArrayCore& bytes = static_cast<ByteArrayObject*>(valuePointer(argv[1]))->bytes();
    double room = fs->freeSpace(folder.c_str());
    if (room >= 0 && room < double(bytes.length()))
        return intToValue(kInsufficientSpace);
    // A picture never replaces one already there.
    std::string base = folder + "/" + pictureName();
    std::string path = base + ".png";
    for (int n = 2; fs->fileExists(path.c_str()); ++n) {
        if (n > kMaxNameSuffix)
            return intToValue(kFileIoError);
        path = base + " (" + std::to_string(n) + ").png";
    }
    std::unique_ptr<PlatformFileStream> out = fs->openForWriting(path.c_str(), kOpenWrite | kOpenCreate | kOpenTruncate);
    if (!out || !out->write(bytes.data(), int64_t(bytes.length()))) {
        out.reset();
        fs->deleteFile(path.c_str());
        return intToValue(kFileIoError);
    }
    return intToValue(kSaved);
}

ScriptValue native_CameraRoll_choosePicture(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = rollPlayer(env);
    FileDialogProvider* dialogs = player ? fileDialogsOf(player) : nullptr;
    if (!dialogs)
        return kNullObject;
    std::vector<FileFilterEntry> images{{"Images", "*.png;*.jpg;*.jpeg;*.gif", ""}};
    // The chooser is modal: the script's time limit and the play timer wait.
    player->frameLoop()->suspendForModal();
    std::optional<std::vector<std::string>> chosen =
        dialogs->chooseFilesToOpen(FileDialogProvider::FileCount::One, images, picturesFolder(player));
    player->frameLoop()->resumeFromModal();
    if (!chosen || chosen->empty() || chosen->front().empty())
        return kNullObject;
    return stringToValue(env->core()->newStringFromUTF8CString(chosen->front().c_str()));
}

ScriptValue native_CameraRoll_pictureStream(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = rollPlayer(env);
    if (!player || !isStringValue(argv[1]))
        return kNullObject;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    StringUtf8Copy path(stringOf(argv[1]));
    std::unique_ptr<PlatformMediaStream> stream(pictureStreamOfFile(player, path.c_str(), scope->callerSwfVersion()));
    if (!stream)
        return kNullObject;
    return InputMediaStreamObject::makeAttached(scope, std::move(stream))->toValue();
}

// The camera interface of this platform is the player's file chooser over
// the user's pictures (a picture "taken") or videos (a recording): there is
// a camera source exactly when the application's own player has a chooser.
ScriptValue native_CameraUI_hasCameraSource(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = rollPlayer(env);
    return boolToValue(player && player->isPrimaryPlayer() && fileDialogsOf(player));
}

// The path of the picture ("image") or video the user chose, or null.
ScriptValue native_CameraUI_chooseMedia(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = rollPlayer(env);
    FileDialogProvider* dialogs = player ? fileDialogsOf(player) : nullptr;
    if (!dialogs || !isStringValue(argv[1]))
        return kNullObject;
    bool video = std::string(StringUtf8Copy(stringOf(argv[1])).c_str()) == "video";
    std::vector<FileFilterEntry> filters;
    std::string folder;
    if (video) {
        filters.push_back({"Videos", "*.mp4;*.m4v;*.mov;*.flv;*.f4v;*.3gp", ""});
        folder = userFolder(player, &PlatformFileSystem::videosDirectory);
    } else {
        filters.push_back({"Images", "*.png;*.jpg;*.jpeg;*.gif", ""});
        folder = picturesFolder(player);
    }
    player->frameLoop()->suspendForModal();
    std::optional<std::vector<std::string>> chosen =
        dialogs->chooseFilesToOpen(FileDialogProvider::FileCount::One, filters, folder);
    player->frameLoop()->resumeFromModal();
    if (!chosen || chosen->empty() || chosen->front().empty())
        return kNullObject;
    return stringToValue(env->core()->newStringFromUTF8CString(chosen->front().c_str()));
}

ScriptValue native_CameraUI_pictureStream(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return native_CameraRoll_pictureStream(env, argc, argv);
}

ScriptValue native_CameraUI_errorText(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return native_CameraRoll_errorText(env, argc, argv);
}

}  // namespace tuvo
