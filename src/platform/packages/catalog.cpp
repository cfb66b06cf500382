/*
 * Strings the addresses of all bundles together in one text, finds them again through two levels
 * of end offsets, and frees a shared catalog on a worker.
 */
#include "platform/packages/catalog.h"

#include "platform/async/worker.h"

namespace Ovra {

void Catalog::AddUrls(const std::vector<std::string>& urls) {
  for (const std::string& url : urls) _urlEnds.push_back((_text += url).size());
  // A bundle without addresses still needs its call, or those of the bundles after it would move
  // up by one.
  _bundleEnds.push_back(_urlEnds.size());
}

std::vector<std::string_view> Catalog::UrlsOf(std::size_t index) const {
  if (index >= _bundleEnds.size()) return {};
  std::vector<std::string_view> urls;
  for (std::size_t url = index == 0 ? 0 : _bundleEnds[index - 1]; url < _bundleEnds[index]; ++url) {
    const std::size_t begin = url == 0 ? 0 : _urlEnds[url - 1];
    urls.push_back(std::string_view(_text).substr(begin, _urlEnds[url] - begin));
  }
  return urls;
}

SharedCatalog ShareCatalog(Catalog catalog) {
  return {new Catalog(std::move(catalog)), [](const Catalog* shared) { PostToWorker([shared] { delete shared; }); }};
}

}  // namespace Ovra
