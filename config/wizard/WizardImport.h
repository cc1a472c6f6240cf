#pragma once
// The first configuration from the wizard's answers beyond the defaults: the station as the
// user named it and the nodes read from another mailer's configuration.

#include "config/records/CfgContainer.h"
#include "config/wizard/StartWizData.h"

void ApplyWizardStation(TCfgContainer& cfg, const TStartWizAnswers& answers);
// The passwords and the dial-up and TCP/IP overrides of the imported records.
void AddWizardImports(TCfgContainer& cfg, const TImportRecs& recs);
