#include "graphics/view.h"

View* CurrentView = nullptr;
View PreviewView;

void CreateView(View* view, const FixedVector& position, const FixedVector& direction, float zoom,
                float distance, const float lightDirection[3]) {
  view->position = position;
  view->direction = direction;
  view->zoom = zoom;
  view->distance = distance;
  for (int i = 0; i < 3; ++i) view->lightDirection[i] = lightDirection[i];
  CurrentView = view;
}
