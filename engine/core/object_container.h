// The global object container: the collectable objects that must stay alive for the whole run (the
// shared prototypes, the instances in the game, the unhandled-exception handler) are its members.
//
// First form: the collector never collects yet, so membership keeps nothing alive that would die;
// the calls record nothing. The container code completes this.
#pragma once

class PLObjectBase;

// Makes the object a member of the global container.
void ObjectContainer_Add(PLObjectBase* object);
// Takes the object out of the global container's members.
void ObjectRegistry_Remove(PLObjectBase* object);
