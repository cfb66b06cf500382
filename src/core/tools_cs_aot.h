#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "core/build_settings.h"
#include "platform/async/event.h"
#include "platform/async/task.h"
#include "platform/base/bytes.h"
#include "platform/base/date_time.h"
#include "platform/engine/geometry.h"
#include "platform/engine/object.h"
#include "platform/view/event_system.h"

namespace Ovra {
class AnimationComponent;
class AudioClip;
class Camera;
class Font;
class Image;
class RenderTexture;
class Skeleton;
class Sprite;
class TextGraphic;
}  // namespace Ovra

namespace Assets::AOTScript {

class ActionProcessor;

// The tool box of the hot-update code. Each group says which threads may call it.
class ToolsCSAOT {
 public:
  // The TCP client's dispatcher, for as long as that client exists. Main thread only.
  static Ovra::Ref<ActionProcessor> processor;

  // The submit event of an input field. Nothing ever sets one.
  static Ovra::Event<const std::string&>* OnEnd() { return nullptr; }

  // ---- Logging under the tag "ToolsCSAOT". Main thread only.

  // These two are silent unless `AppConst::ShowLog` is set.
  static void Log(std::string_view log);
  static void LogWarning(std::string_view log);

  static void LogError(std::string_view log);

  // ---- Time. Any thread.

  // Seconds since 1970, rounded to the nearest. Throws OverflowError from early 2038 on.
  static std::int32_t GetTimeStamp();

  // Milliseconds since 1970.
  static std::int64_t GetMSTime();

  // The local time, and the same as "MM-dd HH:mm".
  static Ovra::DateTime GetcurrentTime();
  static std::string GetNowTime();

  // Decimal seconds since 1970 as the local "yyyy-MM-dd HH:mm:ss". Throws FormatError for another text, OverflowError
  // beyond 64 bits and ArgumentOutOfRangeError outside the local years 1 to 9999.
  static std::string LongDateTimeToDateTimeString(std::string_view longDateTime);

  // ---- Digests, ciphers and checksums. Any thread. Digests are lower-case hexadecimal.

  // Logs a failure and gives none.
  static std::optional<std::string> md5file(const std::string& file);

  static std::string md5Bytes(Ovra::ByteView bytes);
  static std::string EncryptWithMD5(std::string_view source);

  // The digest of the downloaded data file, or else on Android of the packaged one. Without either it is empty on an
  // iPhone and none elsewhere.
  static std::optional<std::string> GetMD5(std::string_view fileName);

  // AES in ECB mode, which shows where a text repeats itself. The key and the cipher text are Base64. Both log a
  // failure and give none.
  static std::optional<std::string> AesEncryptor_Base64(std::string_view EncryptStr, std::string_view Key);
  static std::optional<std::string> AesDecryptor_Base64(std::string_view DecryptStr, std::string_view Key);

  // The sum of the bytes, in spite of its name.
  static std::int32_t GetCRC(std::string_view body);

  // Each byte XORed with the build's mask. Its own inverse.
  static Ovra::Bytes OneByOneNegation(Ovra::ByteView buffer);

  // The 16 bytes that the build was provisioned with.
  static Ovra::Bytes GetByte();

  // ---- Numbers. Any thread.

  // Truncates toward zero and saturates. Not-a-number gives 0.
  static std::int32_t ToIntegger(float f);

  // Inverts the tens and keeps the units: 3 gives 93, 12 gives 82 and 99 gives 9.
  static std::int32_t GetOrderByOrder(std::int32_t order);

  // The angle of a segment against the horizontal, in whole degrees from 0 to 90. Not-a-number if it has no length.
  static double PosToAngle(float x1, float x2, float y1, float y2);

  // `n` in Chinese numerals.
  static std::string ParseNumbers(std::uint32_t n);

  // Whether `Id` is an 18-character resident identity number of GB 11643-1999.
  static bool CheckIDCard18(std::string_view Id);

  // ---- Text. Any thread. Comparisons are exact.

  // Drops the first and the last character, and widens each written-out `\n` to ` \r\n `. Throws
  // ArgumentOutOfRangeError if there are fewer than two characters.
  static std::string TrimEnterLine(std::string_view temp);

  // What stands in (round), {curly} or [square] brackets. A value ends at the first closing bracket and loses the
  // opening ones inside it. An empty pair gives no value.
  static std::vector<std::string> Match(std::string_view content);
  static std::vector<std::string> MatchPos(std::string_view content);
  static std::vector<std::string> MatchMid(std::string_view content);

  // `ct` with every `ct2` replaced by `ct3`. Throws ArgumentError if `ct2` is empty.
  static std::string Replace(std::string_view ct, std::string_view ct2, std::string_view ct3);

  // The parts between the separators, empty ones included, numbered from 1: slot 0 is empty. An empty separator occurs
  // nowhere.
  static std::vector<std::string> Split(std::string_view splitString, std::string_view split);

  static bool Contains(std::string_view a, std::string_view b);

  // ---- The player log, which a player can mail to support. Any thread, and any number of processes on one log.

  // Appends the local time and `content` as one encoded line, which begins a line of its own after one that a crash of
  // this process or another cut short. A log above 10 MiB is emptied first. If the file cannot be opened, that is
  // logged and the line is lost; other failures throw IoError. The line waits only for the short turn of another
  // process on the log: to write a line, to empty the log, or to end a mail, whose cost does not grow with the log.
  // Once the call returns, the line outlives a crash of the client. A child that a process forks names its log with
  // `SetPlayerLogFile` before it writes, as it would share the parent's descriptor and with it the parent's turn.
  static void WriteText(std::string_view content);

  // Base64 of the text scrambled with the build's line code.
  static std::string EncodeString(std::string_view content);

  // A copy scrambled as by `ApplyKeyedXor`. Its own inverse.
  static Ovra::Bytes XorByte(Ovra::ByteView bt, int incode);

  // Empties the log, if there is one. Throws IoError.
  static void ClearLog();

  // Later lines go to the persistent data path + `FileName` + "_log.txt", joined without a separator. Otherwise the
  // time of the first line names the file.
  static void SetPlayerLogFile(std::string_view FileName);

  // Logs in as `from` and mails the HTML `content` to the comma-separated `to`, and to `cc` unless that is empty. A
  // snapshot of `path`, by default the player log, is attached and stays beside it, its name ending in "-s". Once the
  // server has accepted the player log, the lines that were sent are removed from it, each once, whichever of two mails
  // of this process is answered first. With `ssl`, only a server with STARTTLS and a trusted certificate gets the
  // password.
  //
  // Blocks for the whole exchange, and answers "1" or the failure's message. The host's look-up and its greeting take
  // 30 seconds at most between them. Never throws.
  static std::string SendMail(std::string_view from, std::string_view to, std::string_view password,
                              std::string_view title, std::string_view content,
                              std::string_view host = BuildSettings::SmtpHost, int port = 25, bool ssl = true,
                              const std::optional<std::string>& path = std::nullopt, std::string_view cc = {});

  // ---- Engine objects. Main thread only.

  // The same object if it is of that kind, or nothing.
  static Ovra::Ref<Ovra::AnimationComponent> ToAnimation(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::AudioClip> ToAudio(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::Font> ToFont(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::Material> ToMaterial(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::SceneObject> ToSceneObject(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::RenderTexture> ToRenderTexture(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::Shader> ToShader(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::Sprite> ToSprite(const Ovra::Ref<Ovra::Object>& obj);
  static Ovra::Ref<Ovra::Texture> ToTexture(const Ovra::Ref<Ovra::Object>& obj);

  // Also true for an object that is destroyed.
  static bool IsNull(const Ovra::Ref<Ovra::Object>& o) { return !o; }

  static std::vector<Ovra::Ref<Ovra::Object>> IEnumerableToArray(std::ranges::input_range auto&& i) {
    std::vector<Ovra::Ref<Ovra::Object>> objects;
    for (auto&& object : i) objects.emplace_back(object);
    return objects;
  }

  // Calls `action` with the operation once that has ended, whichever way, and at once if it already has. Quitting does
  // not count as an end.
  static void HelpAdd(const Ovra::Task<>& asyncOperation, std::function<void(const Ovra::Task<>&)> action);

  // ---- The scene. Main thread only. Here and in the interface, what is needed and missing or destroyed throws
  // NullReferenceError.

  // A copy of the built-in template "Block_0".
  static Ovra::Ref<Ovra::SceneObject> Instantiate(Ovra::Vector3 pos);

  // Puts `trs2` one unit behind `trs1`, along z.
  static void SetZSamller(const Ovra::Ref<Ovra::Transform>& trs1, const Ovra::Ref<Ovra::Transform>& trs2);

  // Adds a grey line in the plane z = 0 to the scene.
  static void DrawLine(Ovra::Vector3 start, Ovra::Vector3 end);

  // Sets or clears bit `a`, modulo 32, of the camera's culling mask.
  static void BitCalc(const Ovra::Ref<Ovra::Camera>& camera, int a, bool status);

  // The object of the first collider on the ray through the screen point `pos`, z left aside. Nothing without a hit,
  // and also without a camera or with a destroyed one.
  static Ovra::Ref<Ovra::SceneObject> Raycast(const Ovra::Ref<Ovra::Camera>& camera, Ovra::Vector2 pos);

  static std::vector<std::string> GetSkeletonAnimtionList(const Ovra::Ref<Ovra::Skeleton>& skeletonAnimation);

  // ---- The interface. Main thread only.

  // Draws the graphic with the built-in material "ImageGray", or again with the default one. A grey text has neither
  // shadow nor outline.
  static void SetGraphicGray(const Ovra::Ref<Ovra::Graphic>& graph, bool isGray);

  // These take an HTML colour, and `HexToColor` takes one without its "#". Any other text is transparent black.
  static void SetImageColorHex(const Ovra::Ref<Ovra::Image>& img, std::string_view color);
  static void SetTextColorHex(const Ovra::Ref<Ovra::TextGraphic>& img, std::string_view color);
  static Ovra::Color HexToColor(std::string_view color);

  // Where `camera` shows a world position, from the centre of the canvas on `can_obj`.
  static Ovra::Vector2 WorldToUIPoint(const Ovra::Ref<Ovra::Camera>& camera, Ovra::Vector3 origPos,
                                      const Ovra::Ref<Ovra::SceneObject>& can_obj);

  // The same, with y scaled by the pixel height of `camera` over that of `uiCamera`.
  static Ovra::Vector2 WorldToUIPoint2(const Ovra::Ref<Ovra::Camera>& camera, const Ovra::Ref<Ovra::Camera>& uiCamera,
                                       Ovra::Vector3 origPos, const Ovra::Ref<Ovra::SceneObject>& can_obj);

  // Where `camera` shows a world position, from the lower left of the rectangle.
  static Ovra::Vector2 WorldToCanvasPosition(const Ovra::Ref<Ovra::RectangleTransform>& canvasRectTransform,
                                             const Ovra::Ref<Ovra::Camera>& camera, Ovra::Vector3 worldPosition);

  // What is under the pointer, topmost first, and whether anything is.
  static std::vector<Ovra::RaycastResult> GetPointerOverUIObject();
  static bool IsPointerOverUIObject();

  // False only if the pointer is on all three parts of the joystick and on nothing else. So it is true over nothing.
  static bool IsPointerOverUIObjects();

  static Ovra::Ref<Ovra::SceneObject> GetCurrentSelectedObject();

  // ---- The device. Main thread only.

  // Whether this is the iOS player on a model from "iPhone10,x" on.
  static bool IsIphoneX();

  // The physical address, in upper-case hexadecimal, of the first interface that has one or is "en0". May be empty.
  static std::string GetMacAddress();

  // A heading and ten labelled lines. A value that cannot be read ends the text.
  static std::string GetSystemInfo();

  // This client has neither a crash reporter nor a clipboard, so these do nothing.
  static void SetBuglyUserId(std::string_view /*id*/) {}
  static void CopyToClipboard(std::string_view /*content*/) {}

 private:
  static constexpr std::string_view Tag = "ToolsCSAOT";
};

}  // namespace Assets::AOTScript
