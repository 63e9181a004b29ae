/*
 * Defines the single shared start-up facts and screen facts, default-initialized.
 */
#include "services/startup_facts.h"

StartupFacts gStartup;
ScreenFacts gScreenFacts;
