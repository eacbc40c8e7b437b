// The platform's named constants (operating-system and device constants among them), registered after
// the engine's own.
//
// First form: registers nothing; the platform services complete it.
#pragma once

void Code_Constant_RegisterPlatform();
