/*
 * Holds the built-in base-language table of texts by id and wraps it, a translation dispatcher and
 * the optional library resources in one process-wide object. The constructor turns the table into
 * the string rows of a component owned by KTranslationModuleClass, links it (which loads any
 * stored translations of that class over the built-in rows), hands the resources to the dispatcher
 * and only then subscribes to language changes. A shared mutex guards the dispatcher and
 * component: lookups take it shared, linking and language changes exclusive. The instance comes
 * from a start-up singleton, built on first lookup or by the registered start-up procedure.
 */
#include "UTraducao.h"

#include <memory>

#include "ULibrary.h"
#include "ULocalization.h"
#include "UStartupSingleton.h"

namespace roamlens {

// The class name under which the resource stores this module's rows; it is the component's whole
// owner chain.
const char* const KTranslationModuleClass = "TD_Traducao";
// The dispatcher's only language name until a loaded resource replaces the list.
const char* const KBaseLanguageName = "Portuguese (Brazil)";

namespace {

// The base-language (Portuguese, Brazil) texts of the ids the system uses.
const TTranslationRow KRows[] = {
    {"IDS_10000",
     "O seu equipamento não suporta configuração de taxa de quadros, resolução e qualidade de imagem em sessões de "
     "mídia."},
    {"IDS_10001",
     "Para configurar a taxa de quadros, resolução e a qualidade de imagem desejada você deve entrar nas "
     "configurações do seu equipamento diretamente pelo seu browser."},
    {"IDS_10002",
     "OBS: As configurações de taxa de quadros, resolução e qualidade de imagem configuradas diretamente no "
     "equipamento serão válidas para todos os perfis de mídia criados."},
    {"IDS_10003", "O seu equipamento não suporta configuração de resolução e qualidade de imagem em sessões de mídia."},
    {"IDS_10004",
     "Para configurar a resolução e a qualidade de imagem desejada você deve entrar nas configurações do seu "
     "equipamento diretamente pelo seu browser."},
    {"IDS_10005",
     "OBS: As configurações de resolução e qualidade de imagem configuradas diretamente no equipamento serão "
     "válidas para todos os perfis de mídia criados."},
    {"IDS_10006",
     "O driver genérico de HTTP-Push não suporta configuração de taxa de quadros, resolução e qualidade de imagem "
     "em sessões de mídia."},
    {"IDS_10007",
     "Como o driver não suporta configuração de taxa de quadros por sessão de mídia, o sistema poderá limitar os "
     "quadros recebidos através de um mecanismo que descarta os quadros não desejados, isto porém acarreta em um "
     "maior consumo de banda, uma vez que o equipamento poderá estar transmitindo em uma taxa de 30 FPS e o "
     "software poderá estar configurado para limitar em 7 FPS, então 23 quadros serão recebidos e descartados. "
     "Para desabilitar o limitador de frames configure em 30 quadros por segundo."},
    {"IDS_10008", "O seu equipamento não suporta configuração de taxa de quadros em sessões de mídia."},
    {"IDS_10009",
     "OBS: A configuração de taxa de quadros configurada diretamente no equipamento será válida para todos os "
     "perfis de mídia criados."},
    {"IDS_10010", "O seu equipamento não suporta configuração de qualidade de imagem em sessões de mídia."},
    {"IDS_10011",
     "Para configurar a qualidade de imagem desejada você deve entrar nas configurações do seu equipamento "
     "diretamente pelo seu browser."},
    {"IDS_10012",
     "OBS: A configuração de qualidade de imagem configurada diretamente no equipamento será válida para todos os "
     "perfis de mídia criados."},
    {"IDS_10013",
     "O seu equipamento não suporta configuração de taxa de quadros e qualidade de imagem em sessões de mídia."},
    {"IDS_10014",
     "Para configurar a taxa de quadros e a qualidade de imagem desejada você deve entrar nas configurações do seu "
     "equipamento diretamente pelo seu browser."},
    {"IDS_10015",
     "OBS: As configurações de taxa de quadros e qualidade de imagem configuradas diretamente no equipamento serão "
     "válidas para todos os perfis de mídia criados."},
    {"IDS_10016",
     "Atenção: A configuração de compressão de vídeo do Encoder no seu equipamento deve estar configurada em "
     "\"MPEG4 Compliant\""},
    {"IDS_10017",
     "Atenção: Para utilizar este perfil de vídeo corretamente você deve configurar a sua câmera para enviar vídeo "
     "no formato MJPEG. Para isto, acesse a página de configurações da sua câmera através do seu browser."},
    {"IDS_10018",
     "Atenção: Para utilizar este perfil de vídeo corretamente você deve configurar a sua câmera para enviar vídeo "
     "no formato MPEG-4. Para isto, acesse a página de configurações da sua câmera através do seu browser."},
    {"IDS_10019",
     "O seu equipamento não tem suporte nativo para a compressão Motion JPEG. Este recurso é emulado pelo sistema "
     "utilizando pooling e devido a isto a taxa de quadros pode ser baixa."},
    {"IDS_10020", "O método de streaming do seu equipamento deve estar configurado como TCP"},
    {"IDS_10021", "O seu equipamento não suporta configuração de resolução de imagem em sessões de mídia."},
    {"IDS_10022",
     "Para configurar a resolução de imagem desejada você deve entrar nas configurações do seu equipamento "
     "diretamente pelo seu browser."},
    {"IDS_10023",
     "OBS: A configuração de resolução de imagem configurada diretamente no equipamento será válida para todos os "
     "perfis de mídia criados."},
    {"IDS_10024",
     "Atenção: Para utilizar este perfil de vídeo corretamente você deve configurar a sua câmera para enviar vídeo "
     "no formato H.264. Para isto, acesse a página de configurações da sua câmera através do seu browser."},
    {"IDS_10025", "Atenção: Para utilizar este perfil de vídeo corretamente, você deve desativar a transmissão por RTSP."},
    {"IDS_10026", "Atenção: Para utilizar este perfil de vídeo corretamente, você deve ativar a transmissão por RTSP."},
    {"IDS_10027", "Atenção: Para utilizar este perfil de vídeo corretamente, você deve desativar o transporte por HTTP."},
    {"IDS_10028",
     "Atenção: Para utilizar este perfil de vídeo corretamente você deve configurar a sua câmera para enviar vídeo "
     "no formato H.265. Para isto, acesse a página de configurações da sua câmera através do seu browser."},
    {"IDS_16000", "Gravacao"},
    {"IDS_16002", "Visualizacao"},
    {"IDS_33001", "Perfil padrão de gravação de vídeo"},
    {"IDS_33003", "Perfil padrão de visualização de vídeo"},
    {"IDS_39001", "Conexão: %s"},
    {"IDS_39002", "Dados: %s"},
    {"IDS_39003", "Erro: %s"},
    {"IDS_39016", "Procurando servidor de analítico..."},
    {"IDS_39017", "Processando..."},
    {"IDS_41011", "Pessoa"},
    {"IDS_41012", "Grupo de pessoas"},
    {"IDS_41013", "Veículo"},
    {"IDS_42000", "Erro de conexão: %d (%s)"},
    {"IDS_42001", "Erro no parsing do HTTP"},
    {"IDS_42003", "Erro: Buffer cheio"},
    {"IDS_119000", "Aguardando Entrada de Vídeo..."},
    {"IDS_201000", "Auto-Cura"},
    {"IDS_201001", "Troca de perfil de gravação"},
    {"IDS_209001", "Conexão: %s"},
    {"IDS_209002", "Dados: %s"},
    {"IDS_209003", "Erro: %s"},
    {"IDS_209015", "Procurando servidor de LPR..."},
    {"IDS_209016", "Processando..."},
};

// Made on first lookup and never freed: lookups may come from any thread until the process ends,
// and the instance stays subscribed to the language notifier for as long.
TStartupSingleton<TD_Traducao> g_translations;

// It only forces the singleton into existence; the reference is discarded.
void CreateTranslationModule() { (void)Traducao(); }

}  // namespace

const TTranslationRow* TranslationRows(size_t& Count) {
  // The count comes from the array size, so rows added to KRows need no other change.
  Count = sizeof(KRows) / sizeof(KRows[0]);
  return KRows;
}

TD_Traducao::TD_Traducao()
    : TD_Traducao(std::make_unique<TLocalizationResources>(TLocalizationModuleType::lmLibrary)) {}

TD_Traducao::TD_Traducao(std::unique_ptr<TLocalizationResources> Resources)
    : FLgTraducao({KTranslationModuleClass}), FResources(std::move(Resources)) {
  std::vector<std::string>& rows = FLgTraducao.Lists()[KStringsListKind];
  // Each built-in row becomes "id\x01text\x01", carrying only language 1, e.g.
  // "IDS_16000\x01Gravacao\x01", so any other active language falls back to this text.
  for (const auto& row : KRows)
    rows.push_back(std::string(row.ID) + KLanguageDelimiter + row.Text + KLanguageDelimiter);
  FLgDispatcher.LanguageNames = {KBaseLanguageName};
  // Set before linking, so that FLgTraducao itself receives the stored translations when it links.
  FLgDispatcher.OnLinkToDispatcher = [this](TTranslationComponent& Component) {
    LgDispatcherLinkToDispatcher(Component);
  };
  {
    // Exclusive, because Link and LoadToDispatcher both write the dispatcher and, through the
    // hook, the component's lists.
    std::unique_lock<std::shared_mutex> g(FLock);
    FLgDispatcher.Link(FLgTraducao);
    // With a loaded resource, the built-in string list is replaced as a whole by the stored rows
    // of this class when the resource has that kind, the language names are swapped in and the
    // default-language fallback is switched on.
    if (FResources) FResources->LoadToDispatcher(FLgDispatcher);
  }
  // Subscribed after the lock is released, because passing true calls LanguageChanged at once,
  // which takes FLock; until a language is active, ActiveLanguage stays 1.
  LanguageUpdateNotifier().Subscribe(TLanguageChangeNotifyProcObject(this, &TD_Traducao::LanguageChanged), true);
}

TD_Traducao::~TD_Traducao() {
  // The key compares this object and method, matching the subscription; Unsubscribe waits out a
  // LanguageChanged running on another thread before destruction goes on.
  LanguageUpdateNotifier().Unsubscribe(TLanguageChangeNotifyProcObject(this, &TD_Traducao::LanguageChanged));
}

void TD_Traducao::LanguageChanged() {
  // Read before taking FLock so the two locks are never nested; an index of 0 leaves lookups to
  // the fallbacks.
  const int32_t active = GetActiveLanguageIndex();
  std::unique_lock<std::shared_mutex> g(FLock);
  FLgDispatcher.ActiveLanguage = active;
}

// Taking FLock here would deadlock on the non-recursive mutex, since each Link caller already
// holds it exclusively.
void TD_Traducao::LgDispatcherLinkToDispatcher(TTranslationComponent& Component) {
  // Runs inside Link, which the callers hold the lock around.
  if (FResources) FResources->LoadToLang(Component);
}

void TD_Traducao::LinkComponent(TTranslationComponent& Component) {
  // A linked component receives stored translations through the hook, but GetTextOrDefault reads
  // only FLgTraducao.
  std::unique_lock<std::shared_mutex> g(FLock);
  FLgDispatcher.Link(Component);
}

std::string TD_Traducao::GetTextOrDefault(std::string_view TextID) const {
  std::string text;
  {
    // Shared, so many threads can look up at once while a language change waits; the text is
    // copied out before the lock is released.
    std::shared_lock<std::shared_mutex> g(FLock);
    text = FLgDispatcher.Text(FLgTraducao, KStringsListKind, TextID);
  }
  // An id without text in any language comes back unchanged, e.g. "IDS_99999" returns "IDS_99999".
  return text.empty() ? std::string(TextID) : text;
}

int32_t TD_Traducao::ActiveLanguage() const {
  // Locked because LanguageChanged writes this from the notifying thread.
  std::shared_lock<std::shared_mutex> g(FLock);
  return FLgDispatcher.ActiveLanguage;
}

// No lock: FResources and its loaded flag are set only during construction.
bool TD_Traducao::ResourcesLoaded() const { return FResources && FResources->Loaded(); }

// Both GetTranslatedText and the start-up procedure come through here, so whichever runs first
// creates the instance.
TD_Traducao& Traducao() { return g_translations.Create(); }

std::string GetTranslatedText(std::string_view TextID) { return Traducao().GetTextOrDefault(TextID); }

// Lookups do not depend on this procedure, since Traducao() creates the instance on demand.
void RegisterLocalizationStartup() { AddLibraryInitialization(&CreateTranslationModule); }

}  // namespace roamlens
