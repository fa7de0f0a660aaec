// One filter as the command uses it: created from the module, with its
// common interface for settings, and the user's stored settings put back
// through that interface before it goes unless they are to be kept.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frame/IQMMCommon.h"
#include "host/catalog.h"
#include "host/props.h"

namespace kaleidos_host {

class FilterSession {
public:
    explicit FilterSession(const EffectInfo& effect);
    // Puts the stored settings back (unless KeepSettings), then releases the filter.
    ~FilterSession();
    FilterSession(const FilterSession&) = delete;
    FilterSession& operator=(const FilterSession&) = delete;

    const EffectInfo& Effect() const { return m_effect; }
    IBaseFilter* Filter() const { return m_filter.Get(); }
    IQMMCommon* Common();
    FilterProperties& Properties();

    // The parameters as a fresh filter without stored settings has them.
    void ResetToDefaults();
    void ImportSettings(const std::string& file);
    void ExportSettings(const std::string& file);
    // Makes the current settings the stored ones now and when the filter goes.
    void KeepSettings();

private:
    const EffectInfo& m_effect;
    ComPtr<IBaseFilter> m_filter;
    ComPtr<IQMMCommon> m_common;
    std::unique_ptr<FilterProperties> m_props;
    std::vector<char> m_stored;  // the settings as loaded, in the binary form
    bool m_keep = false;
};

}  // namespace kaleidos_host
