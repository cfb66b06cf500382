/*
 * Joins three formatted pieces into one text, the later two starting with a newline, so that no
 * newline ends it.
 */
#include "net/http_data_version.h"

#include "platform/base/format.h"

namespace Assets::AOTScript {

using namespace Ovra;

std::string HttpDataVersion::ToString() const {
  // Only the two bool fields go through this; `isWhite` is an int and prints as a number.
  const auto text = [](bool value) { return value ? "True" : "False"; };
  return Format("rcode:{0}\nappver:{1}\nappcontent:{2}\nresver:{3}\nurl:{4}\nrescontent:{5}", rcode, appver, appcontent,
                resver, url, rescontent) +
         Format("\nhotUrl:{0}\ndcode:{1}\nisWhite:{2}\nappStoreIp:{3}\nother:{4}\nchannelIsUse:{5}", hotUrl, dcode,
                isWhite, appStoreIp, other, text(channelIsUse)) +
         Format("\nallowAccountLogin:{0}", text(allowAccountLogin));
}

}  // namespace Assets::AOTScript
