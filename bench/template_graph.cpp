// Templates that reach many bundles, against the same bundles reached in the simplest way. By the longest frame of the
// load: a chain of 120 levels against one template that names them all, and 8 layers of 10 templates each naming every
// one of the next against the same. By the time to make an instance: a menu of 1,600 icons from as many bundles
// against the same icons in one bundle.

#include "package_host.h"
#include "platform/base/format.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/engine.h"
#include "platform/engine/field_reader.h"
#include "platform/engine/object_template.h"
#include "ratio.h"
#include "support/linked_templates.h"

namespace {

using namespace Ovra;
using Testing::ContentFiles;
using Testing::Graph;
using Testing::Naming;

struct Link final : Component {
  void ReadFields(const FieldReader& fields) override { fields.Read("next", next); }
  Ref<ObjectTemplate> next;
};

struct Icon final : Component {
  void ReadFields(const FieldReader& fields) override { fields.Read("image", image); }
  Ref<TextAsset> image;
};

const ComponentTypes<Link, Icon> componentTypes;

std::string Level(int i) { return Format("level-{}/Level.prefab", i); }

ContentFiles Chain(int length) {
  std::map<std::string, std::vector<std::string>> links;
  for (int i = 0; i < length; ++i)
    links[Level(i)] = i + 1 < length ? std::vector{Level(i + 1)} : std::vector<std::string>{};
  return Graph(links, "Link");
}

// `count` layers of 10 below a top template, each naming every template of the next layer.
ContentFiles Layers(int count) {
  const auto layer = [](int k) {
    std::vector<std::string> locations;
    for (int j = 0; j < 10; ++j) locations.push_back(Format("layer-{}-{}/Node.prefab", k, j));
    return locations;
  };
  std::map<std::string, std::vector<std::string>> links{{"top/Top.prefab", layer(0)}};
  for (int k = 0; k < count; ++k) {
    for (const std::string& location : layer(k))
      links[location] = k + 1 < count ? layer(k + 1) : std::vector<std::string>{};
  }
  return Graph(links, "Link");
}

// "one/Menu.prefab", which names `count` icons in one folder, and "many/Menu.prefab", which names as many in a folder
// each.
ContentFiles Menus(int count) {
  ContentFiles files;
  std::vector<std::string> inOne;
  std::vector<std::string> inMany;
  for (int i = 0; i < count; ++i) {
    files[inOne.emplace_back(Format("icons/{}", i))] = "icon";
    files[inMany.emplace_back(Format("icon-{}/icon", i))] = "icon";
  }
  files["one/Menu.prefab"] = Naming(inOne, "Icon", "image");
  files["many/Menu.prefab"] = Naming(inMany, "Icon", "image");
  return files;
}

// A package with `files` downloaded whole.
struct Client {
  explicit Client(const ContentFiles& files) : host(files), package(host.NewClient(cache.Path())) {
    const auto downloader = package->CreateDownloader({});
    downloader->Start();
    Bench::RunFrames([&] { return Bench::Success(downloader); });
  }

  // The longest frame of loading the template at `location`, and then the time to make an instance of it.
  std::pair<double, double> Open(const std::string& location) const {
    std::shared_ptr<AssetHandle> handle;
    const double load =
        Bench::RunFrames([&] { return Bench::Success(handle = package->LoadAssetAsync<ObjectTemplate>(location)); });
    Ref<SceneObject> instance;
    const double instantiation = Bench::Seconds([&] { instance = handle->Instantiate(); });
    instance->DestroyNow();
    handle->Release();
    Engine::Step(0);  // Frees what the release let go of.
    return {load, instantiation};
  }

  Bench::PackageHost host;
  Testing::TempFolder cache;
  std::shared_ptr<Package> package;
};

}  // namespace

int main() {
  Engine::Start({});
  {
    const Client chain(Chain(120));
    Bench::Report("template_chain", 0.2, 5,
                  [&] { return chain.Open("all/All.prefab").first / chain.Open(Level(0)).first; });
  }
  {
    const Client layers(Layers(8));
    Bench::Report("template_layers", 0.2, 5,
                  [&] { return layers.Open("all/All.prefab").first / layers.Open("top/Top.prefab").first; });
  }
  {
    const Client menus(Menus(1600));
    Bench::Report("template_of_many_bundles", 0.4, 5,
                  [&] { return menus.Open("one/Menu.prefab").second / menus.Open("many/Menu.prefab").second; });
  }
  Engine::Quit();
}
