/*
 * Forwards every NetworkManager call to a service made by the libkestrum-nm.so module, which
 * Service() loads on the first call that needs it and keeps for the object's life. The calls that
 * fill an output reset it before asking, so a missing module leaves it empty as well. Without the
 * module every call returns the failure from ModuleMissing().
 */
#include "sys/nm/network_manager.h"

namespace kestrum::sys {

namespace {

NmFailure ModuleMissing() { return {kNmModuleMissing, std::string(NetworkManagerModule::kFile) + " cannot be loaded"}; }

}  // namespace

ModuleNetworkManager::ModuleNetworkManager() = default;
ModuleNetworkManager::~ModuleNetworkManager() = default;

NetworkManager* ModuleNetworkManager::Service() {
  // tried_ is set before the load, so a failed load is attempted once only; later calls get null
  // at once.
  if (!tried_) {
    tried_ = true;
    const NetworkManagerModule* module = LoadModule<NetworkManagerModule>();
    // The service from create() is owned here from now on and is destroyed with this object.
    if (module != nullptr) service_.reset(module->create());
  }
  return service_.get();
}

std::optional<NmFailure> ModuleNetworkManager::ListConnections(std::vector<NmConnection>& connections) {
  // Cleared before the module is checked, so the failure path also hands back an empty list.
  connections.clear();
  NetworkManager* service = Service();
  return service == nullptr ? ModuleMissing() : service->ListConnections(connections);
}

std::optional<NmFailure> ModuleNetworkManager::ActiveConnections(std::vector<NmActiveConnection>& active) {
  active.clear();
  NetworkManager* service = Service();
  return service == nullptr ? ModuleMissing() : service->ActiveConnections(active);
}

std::optional<NmFailure> ModuleNetworkManager::Activate(const std::string& connection_path,
                                                        std::string& active_path) {
  NetworkManager* service = Service();
  return service == nullptr ? ModuleMissing() : service->Activate(connection_path, active_path);
}

std::optional<NmFailure> ModuleNetworkManager::Deactivate(const std::string& active_path) {
  NetworkManager* service = Service();
  return service == nullptr ? ModuleMissing() : service->Deactivate(active_path);
}

std::optional<NmFailure> ModuleNetworkManager::NetworkView(NmNetworkView& view) {
  // Reset to defaults (state 0, no links) before anything can fail.
  view = {};
  NetworkManager* service = Service();
  return service == nullptr ? ModuleMissing() : service->NetworkView(view);
}

}  // namespace kestrum::sys
