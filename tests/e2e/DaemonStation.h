#pragma once
// The set-up the BinkP scenarios share: this station is 2:5020/2 with its TCP/IP daemon on and
// one BinkP port, and its peer 2:5020/1 has a session password.

#include <cstdint>
#include <string>

#include "config/records/CfgContainer.h"

void ConfigureBinkpDaemon(TCfgContainer& cfg, uint16_t binkpPort, const std::string& peerPassword);
