// Parameter blocks received for the command classes of the server vocabularies: whatever the block,
// loading and saving again answer cleanly. The first byte picks the class: the classes of each
// module in the order the modules register, each module's sorted by name (so the seeds of earlier
// modules keep their meaning when a module is added at the end).
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "UAudioLibrary.h"
#include "UAuditLibrary.h"
#include "UBookmarkLibrary.h"
#include "UClientObjectStatusLibrary.h"
#include "UCommParams.h"
#include "UCommunicationLibrary.h"
#include "UFailoverLibrary.h"
#include "UGlobalEventsLibrary.h"
#include "UHTTPMediaMime.h"
#include "UPlaybackLibrary.h"
#include "URelayLibrary.h"
#include "UServerHealthMonitorLibrary.h"
#include "UServerInfoLibrary.h"
#include "USystemObjectsLibrary.h"
#include "UUsersLibrary.h"

// The audio module's start-up sets a media option from the registry. Start-up never runs here and
// the media naming is not linked: the option is a plain flag.
std::atomic<bool> roamlens::ReinterpretMIMEAsBigEndian{true};

namespace {

const std::vector<roamlens::TCommCommandClass>& VocabularyClasses() {
  static const std::vector<roamlens::TCommCommandClass> classes = [] {
    std::vector<roamlens::TCommCommandClass> result;
    for (roamlens::TCommandRegistrationProc proc : {
             &roamlens::RegisterServerInfoCommands,
             &roamlens::RegisterSystemObjectsCommands,
             &roamlens::RegisterAudioCommands,
             &roamlens::RegisterRelayCommands,
             &roamlens::RegisterAuditCommands,
             &roamlens::RegisterBookmarkCommands,
             &roamlens::RegisterUsersCommands,
             &roamlens::RegisterPlaybackCommands,
             &roamlens::RegisterClientObjectStatusCommands,
             &roamlens::RegisterServerHealthMonitorCommands,
             &roamlens::RegisterFailoverCommands,
             &roamlens::RegisterGlobalEventsCommands,
         }) {
      roamlens::TCommCommandMappingLazyFactory::ReleaseObj();
      proc();
      for (size_t i = 0; i < roamlens::CommandMapping().Count(); ++i)
        result.push_back(roamlens::CommandMapping().Item(i));
    }
    return result;
  }();
  return classes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const auto& classes = VocabularyClasses();
  const roamlens::TCommCommandClass commandClass = classes[data[0] % classes.size()];
  roamlens::TCommParams params;
  params.Deserialize(data + 1, size - 1);
  std::unique_ptr<roamlens::TCommCommand> command = commandClass->Create();
  command->LoadParams(params);
  roamlens::TCommParams again;
  command->SaveParams(again);
  again.Serialize();
  return 0;
}
