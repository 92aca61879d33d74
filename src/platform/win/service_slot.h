// SPDX-License-Identifier: GPL-3.0-or-later
// A process-wide "current" service with a fallback, and the scope that installs one.
//
//   ServiceSlot<VersionService> slot{fallback};
//   slot.Install(&real);            // nullptr puts the fallback back
//   slot.Current().Query(info);
#pragma once

namespace win {

template <class Service>
class ServiceSlot {
 public:
  explicit ServiceSlot(Service& fallback) : fallback_(fallback), current_(&fallback) {}
  void Install(Service* service) { current_ = service ? service : &fallback_; }
  Service& Current() const { return *current_; }

 private:
  Service& fallback_;
  Service* current_;
};

// Installs a service for the life of a scope and puts the previous one back afterwards.
// `Install` and `Current` are the service's own free functions.
template <class Service, void (*Install)(Service*), Service& (*Current)()>
class ScopedService {
 public:
  explicit ScopedService(Service& service) : previous_(&Current()) { Install(&service); }
  ~ScopedService() { Install(previous_); }
  ScopedService(const ScopedService&) = delete;
  ScopedService& operator=(const ScopedService&) = delete;

 private:
  Service* previous_;
};

}  // namespace win
