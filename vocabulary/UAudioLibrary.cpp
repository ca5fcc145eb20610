#include "UAudioLibrary.h"

#include "UHTTPMediaMime.h"
#include "ULibrary.h"
#include "UTConfig.h"

namespace roamlens {

void LoadAudioDriverSettings() {
  ReinterpretMIMEAsBigEndian = ReadRegistryBoolean(G726EndianKey, ReinterpretMIMEAsBigEndianValue, true);
}

void RegisterAudioLibraryStartup() { AddLibraryInitialization(LoadAudioDriverSettings); }

}  // namespace roamlens
