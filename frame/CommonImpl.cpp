#include "frame/CommonImpl.h"

HRESULT CQDAVCmnImp::LoadSettings()
{
    return m_persistence.LoadFromRegistry(HKEY_CURRENT_USER, m_registryPath.c_str(), this);
}

HRESULT CQDAVCmnImp::CommitSettings()
{
    return m_persistence.SaveToRegistry(HKEY_CURRENT_USER, m_registryPath.c_str(), this);
}
