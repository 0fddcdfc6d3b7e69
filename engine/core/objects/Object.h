#pragma once
// Object: the base of every persistent engine object (level meshes, zones,
// portals, anti-portals, entities, animated meshes): a named object that
// loads and saves itself through a GFile and remembers the package it came
// from.
//
// AbstractFactory recreates an object from its class name. Each persistent
// class registers a create function once, at start-up, through a static
// FactoryRegistration member; the factory itself is made on first use and
// lives until the process ends.
//
// Stored form of the Object part (every subclass's data begins with it):
//   int32 n     bytes of the name including its terminating zero; 0 when the
//               name is empty
//   n bytes     the name
// Load returns false, leaving the name as it was, when the stored form is
// cut short or does not fit in what remains of the file.

#include "core/base/HashMap.h"
#include "core/base/String.h"

class GFile;
class ObjectPackage;

class Object {
 public:
  virtual ~Object() = default;
  virtual bool Load(GFile* file);
  virtual bool Save(GFile* file);
  virtual const char* GetClassName() const { return "Object"; }

  // Makes the package forget this object (it is not destroyed).
  void RemoveFromPackage();

  String name;
  ObjectPackage* package = nullptr;  // the package it was loaded from or created in

 protected:
  Object() = default;
  explicit Object(const String& objectName) : name(objectName) {}
  Object(const Object& other) = default;
  Object& operator=(const Object& other) = default;
};

template <class Base, class Key>
class AbstractFactory {
 public:
  using CreateFn = Base* (*)();

  static AbstractFactory& GetInstance() {
    static AbstractFactory factory;
    return factory;
  }

  // No check for an earlier registration: the newest one is found first.
  void RegisterCreateFn(const Key& className, CreateFn create) {
    *functions.Insert(className) = create;
  }

  // A new object of the class, or null for a class nobody registered.
  Base* Create(const Key& className) const {
    const CreateFn create = functions.GetValue(className);
    return create ? create() : nullptr;
  }

 private:
  AbstractFactory() = default;
  HashMap<CreateFn> functions;
};

using ObjectFactory = AbstractFactory<Object, String>;

template <class T>
Object* CreateObjectOf() {
  return new T;
}

// A static member of each persistent class: registers it by name at load.
struct FactoryRegistration {
  FactoryRegistration(const char* className, ObjectFactory::CreateFn create) {
    ObjectFactory::GetInstance().RegisterCreateFn(className, create);
  }
};
