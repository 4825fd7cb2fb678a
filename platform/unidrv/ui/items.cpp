// The core's OPTITEMs of a sheet and the plug-in's beside them.
#include <algorithm>
#include <cstring>

#include "platform/unidrv/selection.h"
#include "platform/unidrv/ui/uicore.h"

namespace cvx::unidrv::ui {

namespace {

// The standard item of a feature, by its keyword.
BYTE DmPubIdOf(const std::string& keyword) {
  static const struct {
    const char* keyword;
    BYTE id;
  } table[] = {{"Orientation", DMPUB_ORIENTATION}, {"PaperSize", DMPUB_FORMNAME},  {"InputBin", DMPUB_DEFSOURCE},
               {"Resolution", DMPUB_PRINTQUALITY}, {"ColorMode", DMPUB_COLOR},     {"Duplex", DMPUB_DUPLEX},
               {"MediaType", DMPUB_MEDIATYPE},     {"OutputBin", DMPUB_OUTPUTBIN}};
  for (const auto& e : table)
    if (KeywordEquals(keyword, e.keyword)) return e.id;
  return DMPUB_NONE;
}

LPWSTR ResourceName(ULONG_PTR id) { return reinterpret_cast<LPWSTR>(id); }

}  // namespace

bool Session::BuildItems(int mode, bool mayChange) {
  ItemSet& set = items_;
  set = ItemSet{};
  set.mode = mode;
  const PrinterDescription& d = *d_;
  std::vector<OPTITEM> core;
  auto text = [&](const std::string& utf8) { return set.texts.emplace_back(Widen(utf8)).data(); };
  auto header = [&](ULONG_PTR nameId) {
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.Level = 0;
    item.pName = ResourceName(nameId);
    core.push_back(item);
    set.feature.push_back(-1);
  };
  // A combo box: the OPTTYPE of the options `params`, and an item on such a
  // type with the sheet's callback, for the core's own item `kind` or a
  // feature's index.
  auto comboType = [&](std::vector<OPTPARAM>& params) {
    OPTTYPE& type = set.types.emplace_back();
    type = OPTTYPE{};
    type.cbSize = sizeof type;
    type.Type = TVOT_COMBOBOX;
    type.Count = (WORD)params.size();
    type.pOptParam = params.data();
    return &type;
  };
  auto comboItem = [&](long kind, BYTE level, LPWSTR name, LONG sel, BYTE dmPubId, OPTTYPE* type) -> OPTITEM& {
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.Level = level;
    item.Flags = OPTIF_CALLBACK;
    item.pName = name;
    item.Sel = sel;
    item.pOptType = type;
    item.DMPubID = dmPubId;
    core.push_back(item);
    set.feature.push_back(kind);
    return core.back();
  };
  auto featureItem = [&](size_t fi, BYTE level) {
    const Feature& f = d.Features()[fi];
    std::vector<OPTPARAM>& params = set.params.emplace_back();
    for (size_t oi = 0; oi < f.RealOptionCount(); ++oi) {
      const Option& o = f.options[oi];
      OPTPARAM p{};
      p.cbSize = sizeof p;
      // The automatic source is one of the common UI's standard texts; an
      // option without a text of its own is named by its resource id.
      if (KeywordEquals(f.keyword, "InputBin") && KeywordEquals(o.keyword, "FORMSOURCE"))
        p.pData = ResourceName(IDS_CPSUI_FORMSOURCE);
      else if (o.name.empty() && o.name_id > 0 && o.name_id <= 0xFFFF)
        p.pData = ResourceName((ULONG_PTR)o.name_id);
      else
        p.pData = text(o.DisplayText());
      params.push_back(p);
    }
    LONG sel = (LONG)std::min(sel_[fi], params.empty() ? 0 : params.size() - 1);
    if (KeywordEquals(f.keyword, "PaperSize")) {
      // the forms added to the spooler that the printer takes, by name
      for (const spooler::CustomSizeForm& form : forms_) {
        OPTPARAM p{};
        p.cbSize = sizeof p;
        p.pData = set.texts.emplace_back(form.name).data();
        params.push_back(p);
      }
      if (int slot = FormSlot(); slot >= 0) sel = (LONG)(f.RealOptionCount() + (size_t)slot);
    }
    USERDATA& ud = set.userdata.emplace_back();
    ud = USERDATA{};
    ud.dwSize = sizeof ud;
    ud.dwItemID = fi;
    ud.pKeyWordName = const_cast<PSTR>(f.keyword.c_str());
    OPTITEM& item = comboItem(
        (long)fi, level,
        f.name.empty() && f.name_id > 0 && f.name_id <= 0xFFFF ? ResourceName((ULONG_PTR)f.name_id)
                                                               : text(f.DisplayText()),
        sel, DmPubIdOf(f.keyword),
        comboType(params));
    item.UserData = reinterpret_cast<ULONG_PTR>(&ud);
  };
  auto shown = [&](const Feature& f, bool printer) {
    return !f.conceal_from_ui && IsPrinterFeature(f) == printer && f.RealOptionCount() > 0;
  };
  // One of the core's own items: its options named by `names` (a resource
  // id of the common UI's texts, or a text).
  auto standard = [&](long kind, BYTE dmPubId, ULONG_PTR nameId, std::initializer_list<const char16_t*> texts,
                      std::initializer_list<ULONG_PTR> ids, LONG sel) {
    std::vector<OPTPARAM>& params = set.params.emplace_back();
    for (ULONG_PTR id : ids) {
      OPTPARAM p{};
      p.cbSize = sizeof p;
      p.pData = ResourceName(id);
      params.push_back(p);
    }
    for (const char16_t* t : texts) {
      OPTPARAM p{};
      p.cbSize = sizeof p;
      p.pData = set.texts.emplace_back(t).data();
      params.push_back(p);
    }
    comboItem(kind, 0, ResourceName(nameId), sel >= 0 && sel < (LONG)params.size() ? sel : 0, dmPubId,
              comboType(params));
  };
  auto indexOf = [](const auto& table, DWORD value, DWORD field, DWORD fields) -> LONG {
    if (!(fields & field)) return 0;
    for (size_t i = 0; i < std::size(table); ++i)
      if (table[i] == value) return (LONG)i;
    return 0;
  };
  if (mode == OEMCUIP_DOCPROP) {
    // The core's own items first, in a fixed order.
    standard(kPageOrderItem, DMPUB_PAGEORDER, IDS_CPSUI_PAGEORDER, {}, {IDS_CPSUI_FRONTTOBACK, IDS_CPSUI_BACKTOFRONT},
             pageOrder_);
    standard(kNupItem, DMPUB_NUP, IDS_CPSUI_NUP, {},
             {IDS_CPSUI_NUP_NORMAL, IDS_CPSUI_NUP_TWOUP, IDS_CPSUI_NUP_FOURUP, IDS_CPSUI_NUP_SIXUP,
              IDS_CPSUI_NUP_NINEUP, IDS_CPSUI_NUP_SIXTEENUP},
             indexOf(kNupChoices, pub_.dmNup, DM_NUP, pub_.dmFields));
    {
      // Scale: the percentage in Sel, 1 up to 400 unless the plug-in gives
      // the item its printer's range.
      std::vector<OPTPARAM>& params = set.params.emplace_back(2);
      params[0].cbSize = params[1].cbSize = sizeof(OPTPARAM);
      params[0].pData = ResourceName(IDS_CPSUI_PERCENT);
      params[1].IconID = 1;
      params[1].lParam = 400;
      OPTTYPE& type = set.types.emplace_back();
      type = OPTTYPE{};
      type.cbSize = sizeof type;
      type.Type = TVOT_UDARROW;
      type.Count = 2;
      type.pOptParam = params.data();
      OPTITEM item{};
      item.cbSize = sizeof item;
      item.Flags = OPTIF_CALLBACK;
      item.pName = ResourceName(IDS_CPSUI_SCALING);
      // (the DEVMODE's percentage as it stands: the plug-in, which knows the
      // range its printer scales in, brings it into that range)
      item.Sel = (pub_.dmFields & DM_SCALE) && pub_.dmScale >= 1 ? pub_.dmScale : 100;
      item.pOptType = &type;
      item.DMPubID = DMPUB_SCALE;
      core.push_back(item);
      set.feature.push_back(kScaleItem);
    }
    standard(kTTOptionItem, DMPUB_TTOPTION, IDS_CPSUI_TTOPTION, {},
             {IDS_CPSUI_TT_DOWNLOADSOFT, IDS_CPSUI_TT_SUBDEV, IDS_CPSUI_TT_PRINTASGRAPHIC},
             indexOf(kTTOptionChoices, (DWORD)pub_.dmTTOption, DM_TTOPTION, pub_.dmFields));
    standard(kIcmMethodItem, DMPUB_ICMMETHOD, IDS_CPSUI_ICMMETHOD,
             {u"ICM Disabled", u"ICM Handled by Host System", u"ICM Handled by Printer",
              u"ICM Handled by Printer using printer calibration"},
             {}, indexOf(kIcmMethodChoices, pub_.dmICMMethod, DM_ICMMETHOD, pub_.dmFields));
    standard(kIcmIntentItem, DMPUB_ICMINTENT, IDS_CPSUI_ICMINTENT, {u"Pictures", u"Graphics", u"Proof", u"Match"}, {},
             indexOf(kIcmIntentChoices, pub_.dmICMIntent, DM_ICMINTENT, pub_.dmFields));
    standard(kQualityItem, DMPUB_QUALITY, IDS_CPSUI_QUALITY_SETTINGS, {u"Better", u"Best", u"Draft"}, {}, quality_);
    for (size_t fi = 0; fi < d.Features().size(); ++fi)
      if (shown(d.Features()[fi], false)) featureItem(fi, 0);
    // The printer's own features ride along hidden: the document sheet does
    // not offer them, but a page of the plug-in reads their options through
    // the sheet's items as it reads any other feature's. Their selections
    // are the printer's and never go into a DEVMODE.
    for (size_t fi = 0; fi < d.Features().size(); ++fi) {
      if (!shown(d.Features()[fi], true)) continue;
      featureItem(fi, 0);
      core.back().Flags |= OPTIF_HIDE;
    }
    // Copies: the count in Sel, 1 up to the model's maximum.
    std::vector<OPTPARAM>& params = set.params.emplace_back(2);
    params[0].cbSize = params[1].cbSize = sizeof(OPTPARAM);
    params[0].pData = text("");
    params[1].IconID = 1;
    params[1].lParam = std::max(1, d.MaxCopies());
    OPTTYPE& type = set.types.emplace_back();
    type = OPTTYPE{};
    type.cbSize = sizeof type;
    type.Type = TVOT_UDARROW;
    type.Count = 2;
    type.pOptParam = params.data();
    OPTITEM item{};
    item.cbSize = sizeof item;
    item.Level = 0;
    item.Flags = OPTIF_CALLBACK;
    item.pName = ResourceName(IDS_CPSUI_NUM_OF_COPIES);
    item.Sel = std::max<LONG>(1, pub_.dmCopies);
    item.pOptType = &type;
    item.DMPubID = DMPUB_COPIES_COLLATE;
    core.push_back(item);
    set.feature.push_back(kCopiesItem);
    // The group the plug-in's own items (level 1 and below) sit in, as in
    // the real tree; without it they would hang under the copies item and
    // vanish with it when that is hidden.
    OPTITEM group{};
    group.cbSize = sizeof group;
    group.Level = 0;
    group.pName = text("Document Options");
    group.Flags = OPTIF_HIDE;  // shown once the plug-in gives it items
    core.push_back(group);
    set.feature.push_back(-1);
  } else {
    // Form to tray assignment: an item per paper source the driver reports
    // (DC_BINS: every source with a bin number, the automatic one among
    // them), its options the printer's papers. The UI plug-in counts on
    // that: it hides the group as the heading and its printer-data tray
    // count of items.
    const Feature* bins = d.FindFeature("InputBin");
    const Feature* papers = d.FindFeature("PaperSize");
    if (bins && papers && papers->RealOptionCount() > 0) {
      OPTITEM head{};
      head.cbSize = sizeof head;
      head.Level = 0;
      head.pName = text("Form To Tray Assignment");
      core.push_back(head);
      set.feature.push_back(-1);
      std::vector<OPTPARAM>& params = set.params.emplace_back();
      for (size_t oi = 0; oi < papers->RealOptionCount(); ++oi) {
        OPTPARAM p{};
        p.cbSize = sizeof p;
        p.pData = text(papers->options[oi].DisplayText());
        params.push_back(p);
      }
      OPTTYPE* type = comboType(params);
      for (size_t bi = 0; bi < bins->RealOptionCount(); ++bi) {
        if (!bins->options[bi].bin_id) continue;
        auto it = TrayForms().find(bi);
        // (the trays share one list of papers)
        comboItem(kTrayItem - (long)bi, 1, text(bins->options[bi].DisplayText()),
                  (LONG)(it != TrayForms().end() ? it->second : papers->default_index), DMPUB_NONE, type);
      }
    }
    header(IDS_CPSUI_INSTALLABLE_OPTION);
    for (size_t fi = 0; fi < d.Features().size(); ++fi)
      if (shown(d.Features()[fi], true) && d.Features()[fi].installable) featureItem(fi, 1);
    header(IDS_CPSUI_DEVICEOPTIONS);
    for (size_t fi = 0; fi < d.Features().size(); ++fi)
      if (shown(d.Features()[fi], true) && !d.Features()[fi].installable) featureItem(fi, 1);
  }
  set.coreCount = core.size();
  set.items = core;
  RefreshMarks();

  // The plug-in's own items: how many, then filled in the same array.
  cuip_ = OEMCUIPPARAM{};
  cuip_.cbSize = sizeof cuip_;
  cuip_.poemuiobj = UiObject();
  cuip_.hPrinter = printer_;
  cuip_.pPrinterName = name_.data();
  cuip_.hModule = plugin_.module;
  cuip_.hOEMHeap = heap_;
  cuip_.pPublicDM = &pub_;
  cuip_.pOEMDM = oem_.empty() ? nullptr : oem_.data();
  cuip_.dwFlags = mayChange ? OEMCUIP_UPDATE_PERMISSION : 0;
  cuip_.pDrvOptItems = set.items.data();
  cuip_.cDrvOptItems = (DWORD)set.coreCount;
  if (!plugin_.ui) return true;
  HRESULT hr = plugin_.ui->CommonUIProp((DWORD)mode, &cuip_);
  if (FAILED(hr)) {
    Trace("the UI plug-in's CommonUIProp failed on the count of its items");
    cuip_.cOEMOptItems = 0;
    return false;
  }
  DWORD count = std::min<DWORD>(cuip_.cOEMOptItems, 0x4000);
  set.items.resize(set.coreCount + count);
  if (mode == OEMCUIP_DOCPROP && count != 0 && set.coreCount != 0) set.items[set.coreCount - 1].Flags &= ~OPTIF_HIDE;
  for (size_t i = set.coreCount; i < set.items.size(); ++i) set.items[i] = OPTITEM{};
  cuip_.pDrvOptItems = set.items.data();
  cuip_.cDrvOptItems = (DWORD)set.coreCount;
  cuip_.pOEMOptItems = count ? set.items.data() + set.coreCount : nullptr;
  cuip_.cOEMOptItems = count;
  if (count == 0) return true;
  hr = plugin_.ui->CommonUIProp((DWORD)mode, &cuip_);
  if (FAILED(hr)) {
    Trace("the UI plug-in's CommonUIProp failed on its items");
    set.items.resize(set.coreCount);
    cuip_.pOEMOptItems = nullptr;
    cuip_.cOEMOptItems = 0;
    return false;
  }
  // The common UI never gets an empty item: a slot the plug-in left as it
  // was handed (zeroed) becomes a hidden item without options, in its place
  // so that the plug-in's own indexes still hold.
  for (size_t i = set.coreCount; i < set.items.size(); ++i) {
    OPTITEM& item = set.items[i];
    if (item.cbSize != 0) continue;
    item = OPTITEM{};
    item.cbSize = sizeof item;
    item.Level = 0;
    item.Flags = OPTIF_HIDE;
    item.pName = set.texts.emplace_back().data();
    Trace("the UI plug-in left its item " + std::to_string(i - set.coreCount) + " empty; it is hidden");
  }
  return true;
}

void Session::RefreshMarks() {
  ItemSet& set = items_;
  for (size_t i = 0; i < set.coreCount && i < set.items.size(); ++i) {
    long fi = set.feature[i];
    OPTITEM& item = set.items[i];
    if (fi < 0 || !item.pOptType) continue;
    bool changed = false;
    // The paper item lists the added forms after the description's papers,
    // each standing for the custom size that takes it.
    const Feature& f = d_->Features()[(size_t)fi];
    const bool papers = KeywordEquals(f.keyword, "PaperSize");
    auto optionOf = [&](size_t entry) {
      return papers && entry >= f.RealOptionCount() && entry - f.RealOptionCount() < forms_.size()
                 ? forms_[entry - f.RealOptionCount()].option
                 : entry;
    };
    // Selections made through the core helper show in the items too.
    size_t want = (size_t)fi < sel_.size() ? sel_[fi] : 0;
    if (int slot = papers ? FormSlot() : -1; slot >= 0) want = f.RealOptionCount() + (size_t)slot;
    if ((size_t)fi < sel_.size() && item.Sel != (LONG)want && want < item.pOptType->Count) {
      item.Sel = (LONG)want;
      changed = true;
    }
    for (WORD oi = 0; oi < item.pOptType->Count; ++oi) {
      OPTPARAM& p = item.pOptType->pOptParam[oi];
      const OptionIndex option{(size_t)fi, optionOf(oi)};
      bool excluded = d_->IsConstrained(sel_, option);
      // A printer property is ruled out by the printer's other properties
      // only: a document setting it rules out gives way to it (the printer
      // then takes its own choice for that setting).
      if (excluded && IsPrinterFeature(f)) {
        const std::vector<OptionIndex> why = d_->WhyConstrained(sel_, option);
        excluded = std::any_of(why.begin(), why.end(), [&](const OptionIndex& w) {
          return w.feature < d_->Features().size() && IsPrinterFeature(d_->Features()[w.feature]);
        });
      }
      BYTE flags = excluded ? (BYTE)(p.Flags | OPTPF_OVERLAY_WARNING_ICON) : (BYTE)(p.Flags & ~OPTPF_OVERLAY_WARNING_ICON);
      if (flags != p.Flags) {
        p.Flags = flags;
        changed = true;
      }
    }
    if (changed) item.Flags |= OPTIF_CHANGED;
  }
}

}  // namespace cvx::unidrv::ui
