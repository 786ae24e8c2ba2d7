#include "world/duplicator.h"

#include "graphics/objectmodel.h"
#include "world/potobject.h"

void Duplicator::Release() {
  if (model) {
    FreeObjectModel(model);
    delete model;
    model = nullptr;
  }
  delete pot;
  pot = nullptr;
}
